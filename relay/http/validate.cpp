#include "http/validate.hpp"

#include "base64.hpp"

namespace velune::relay {
namespace {

bool isUrlAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isB64Of(const nlohmann::ordered_json& value, size_t minBytes, size_t maxBytes) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty()) return false;
  auto bytes = b64Decode(text, B64::Url);
  return bytes && bytes->size() >= minBytes && bytes->size() <= maxBytes;
}

}  // namespace

bool isSafeId(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id)
    if (!isUrlAlphabet(c)) return false;
  return true;
}

bool isDigest(std::string_view text) {
  if (text.size() != 43) return false;
  auto bytes = b64Decode(text, B64::Url);
  return bytes && bytes->size() == 32;
}

bool isProfile(std::string_view text) { return text == "tavrin" || text == "quenda"; }

bool isVariant(std::string_view text) { return text == "display" || text == "thumb"; }

std::optional<std::string> envelopeText(const nlohmann::ordered_json& value) {
  if (!value.is_object() || value.size() != 2) return std::nullopt;
  auto iv = value.find("iv");
  auto ciphertext = value.find("ciphertext");
  if (iv == value.end() || ciphertext == value.end()) return std::nullopt;
  if (!isB64Of(*iv, 12, 12) || !isB64Of(*ciphertext, 16, SIZE_MAX)) return std::nullopt;
  nlohmann::ordered_json rebuilt = {{"iv", *iv}, {"ciphertext", *ciphertext}};
  return rebuilt.dump();
}

bool jsonShapeWithin(std::string_view text, int maxDepth, std::size_t maxTokens) {
  int depth = 0;
  std::size_t tokens = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > maxDepth) return false;
        if (++tokens > maxTokens) return false;
        break;
      case ',':
      case ':':
        if (++tokens > maxTokens) return false;
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  // Unbalanced text is left to the parser, which refuses it.
  return true;
}

std::optional<std::int64_t> parseCursor(std::string_view text) {
  if (text.empty()) return 0;
  if (text.size() > 16) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > (std::int64_t{1} << 53) - 1) return std::nullopt;
  return v;
}

std::optional<std::string_view> bearerToken(std::string_view header) {
  constexpr std::string_view kScheme = "bearer";
  if (header.size() <= kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = header[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return std::nullopt;
  }
  std::string_view rest = header.substr(kScheme.size());
  if (rest.front() != ' ') return std::nullopt;
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  if (rest.empty() || rest.size() > 512) return std::nullopt;
  for (char c : rest)
    if (c <= ' ' || c == 0x7f) return std::nullopt;
  return rest;
}

std::optional<std::string_view> queryParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace velune::relay
