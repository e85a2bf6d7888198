// Percent-decoding, base64 in both alphabets and the JSON text placed in pages and answers.
#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base64.hpp"
#include "json_text.hpp"
#include "percent.hpp"

using namespace velune;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The dump is safe inside a script element and reads back as the same value.
template <class Json>
void checkSafeDump(const Json& value, int indent) {
  std::string out = jsonSafeDump(value, indent);
  require(out.find_first_of("<>&") == std::string::npos);
  require(out.find("\xE2\x80\xA8") == std::string::npos && out.find("\xE2\x80\xA9") == std::string::npos);
  auto back = Json::parse(out, nullptr, false);
  require(!back.is_discarded());
  // Numbers may come back in another type (-0 and the like), so compare the text again.
  require(jsonSafeDump(back, indent) == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto decoded = percentDecode(text)) {
    require(decoded->size() <= text.size());
    std::string encoded;
    for (unsigned char c : *decoded)
      encoded += "%" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    require(percentDecode(encoded) == decoded);
  }

  for (B64 alphabet : {B64::Standard, B64::Url}) {
    // Only the canonical text of some bytes is read, so reading is the inverse of writing.
    if (auto decoded = b64Decode(text, alphabet)) require(b64Encode(*decoded, alphabet) == text);
    require(b64Decode(b64Encode(text, alphabet), alphabet) == std::string(text));
  }

  // Dumping recurses once per level; the programs only dump values of their own making or of bounded
  // depth, so deeply nested text is left to the parser.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_discarded() &&
      std::count_if(text.begin(), text.end(), [](char c) { return c == '[' || c == '{'; }) <= 512) {
    checkSafeDump(json, -1);
    checkSafeDump(json, 2);
  }
  // Any bytes as a string value, stray UTF-8 included.
  checkSafeDump(nlohmann::json(std::string(text)), -1);
  return 0;
}
