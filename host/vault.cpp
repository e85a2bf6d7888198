#include "vault.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "api.hpp"
#include "base64.hpp"
#include "build_config.hpp"
#include "crypto.hpp"
#include "json_text.hpp"
#include "platform.hpp"

namespace velune {
namespace bhttp = http::bhttp;
using nlohmann::json;

namespace {

// Reads the body as one JSON object and takes one text member (missing counts as empty).
std::optional<std::string> bodyText(const http::Request& req, const char* member) {
  json body = json::parse(req.body(), nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  auto it = body.find(member);
  if (it == body.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. The vault file is
// JSON text, which cannot carry anything else.
bool isUtf8(std::string_view s) {
  static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
    if (n == 4 || s.size() - i <= n) return false;
    std::uint32_t cp = n == 0 ? b : b & (0x3F >> n);
    for (size_t k = 1; k <= n; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

std::string serializeVault(const VaultFile& vault) {
  nlohmann::ordered_json doc;
  doc["version"] = vault.version;
  doc["values"] = nlohmann::ordered_json::object();
  for (const auto& [key, value] : vault.values) doc["values"][key] = value;
  return jsonSafeDump(doc, 2);
}

static std::FILE* openForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

Result<VaultFile> loadVault(const std::filesystem::path& path) {
  VaultFile vault;
  // Read through the C library: a file stream, or asking std::filesystem whether the file exists,
  // would link the file streams into Velune.exe for this one read.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(openForReading(path), &std::fclose);
  if (!in && errno == ENOENT) return Result<VaultFile>::ok(std::move(vault));
  if (!in) return Result<VaultFile>::fail("lecture impossible");
  std::string text;
  char chunk[8192];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;) text.append(chunk, n);
  if (std::ferror(in.get())) return Result<VaultFile>::fail("lecture impossible");
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Result<VaultFile>::fail("forme inconnue");
  if (auto v = doc.find("version"); v != doc.end() && !v->is_null()) {
    if (!v->is_number_integer()) return Result<VaultFile>::fail("version invalide");
    vault.version = *v;
  }
  if (auto values = doc.find("values"); values != doc.end() && !values->is_null()) {
    if (!values->is_object()) return Result<VaultFile>::fail("valeurs invalides");
    for (const auto& [key, value] : values->items()) {
      if (!value.is_string()) return Result<VaultFile>::fail("valeur invalide");
      vault.values[key] = value.get<std::string>();
    }
  }
  return Result<VaultFile>::ok(std::move(vault));
}

Status saveVault(const std::filesystem::path& path, const VaultFile& vault) {
  return platform::replaceFile(path, serializeVault(vault));
}

std::string vaultEntropy(std::string_view password) {
  std::string salted = build::kVaultSaltPrefix;
  salted.append(password);
  return sha256(salted);
}

http::Response handleVaultOpen(Host& host, const http::Request& req) {
  if (req.method() != bhttp::verb::post || !authorize(host, req))
    return jsonError(req, bhttp::status::forbidden, "Accès refusé.");
  auto password = bodyText(req, "password");
  if (!password) return jsonError(req, bhttp::status::bad_request, "Requête invalide.");
  std::string entropy = vaultEntropy(*password);

  std::lock_guard lock(host.mu);
  auto vault = loadVault(host.vaultPath);
  if (!vault) return jsonError(req, bhttp::status::internal_server_error, "Coffre Windows illisible.");
  // The first stored value that decodes decides: an empty vault accepts any password, so the
  // password of the first write binds the vault from then on.
  for (const auto& [key, value] : vault.value().values) {
    auto blob = b64Decode(value, B64::Standard);
    if (!blob) continue;
    if (!platform::unprotect(*blob, entropy))
      return jsonError(req, bhttp::status::forbidden, "Mot de passe du coffre incorrect.");
    break;
  }
  host.entropy = std::move(entropy);
  host.vaultOpen = true;
  return writeJSON(req, bhttp::status::ok, {{"ok", true}, {"provider", "Windows DPAPI"}, {"secure", true}});
}

http::Response handleSecret(Host& host, const http::Request& req, std::string_view key) {
  if (!authorize(host, req)) return jsonError(req, bhttp::status::forbidden, "Accès refusé.");
  std::lock_guard lock(host.mu);
  if (!host.vaultOpen) return jsonError(req, bhttp::status::locked, "Coffre verrouillé.");
  if (key.empty() || key.find('/') != std::string_view::npos || !isUtf8(key))
    return jsonError(req, bhttp::status::bad_request, "Clé invalide.");
  auto loaded = loadVault(host.vaultPath);
  if (!loaded) return jsonError(req, bhttp::status::internal_server_error, "Coffre illisible.");
  VaultFile& vault = loaded.value();
  std::string name(key);

  switch (req.method()) {
    case bhttp::verb::get: {
      auto it = vault.values.find(name);
      if (it == vault.values.end()) return jsonError(req, bhttp::status::not_found, "Absent.");
      auto blob = b64Decode(it->second, B64::Standard);
      if (!blob) return jsonError(req, bhttp::status::internal_server_error, "Secret corrompu.");
      auto plain = platform::unprotect(*blob, host.entropy);
      if (!plain) return jsonError(req, bhttp::status::forbidden, "Déchiffrement Windows impossible.");
      return writeJSON(req, bhttp::status::ok, {{"value", plain.value()}});
    }
    case bhttp::verb::put: {
      auto value = bodyText(req, "value");
      if (!value) return jsonError(req, bhttp::status::bad_request, "Requête invalide.");
      auto blob = platform::protect(*value, host.entropy);
      if (!blob) return jsonError(req, bhttp::status::internal_server_error, "Protection Windows impossible.");
      vault.values[name] = b64Encode(blob.value(), B64::Standard);
      break;
    }
    case bhttp::verb::delete_:
      vault.values.erase(name);
      break;
    default:
      return jsonError(req, bhttp::status::method_not_allowed, "Méthode interdite.");
  }
  if (saveVault(host.vaultPath, vault))
    return jsonError(req, bhttp::status::internal_server_error, "Écriture du coffre impossible.");
  return writeJSON(req, bhttp::status::ok, {{"ok", true}});
}

}  // namespace velune
