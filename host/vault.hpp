// The secret vault: its file format and the vault-open and secret endpoints.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "host.hpp"
#include "http_server.hpp"
#include "result.hpp"

namespace velune {

struct VaultFile {
  nlohmann::json version = 1;  // written back as found
  std::map<std::string, std::string> values;
};

// Exact bytes of the file: two-space indent, version then values, keys ascending, no final newline.
std::string serializeVault(const VaultFile& vault);
// A missing file is the empty vault; anything unreadable or of another shape is an error.
Result<VaultFile> loadVault(const std::filesystem::path& path);
Status saveVault(const std::filesystem::path& path, const VaultFile& vault);

// SHA-256 over the build's salt prefix followed by the password.
std::string vaultEntropy(std::string_view password);

http::Response handleVaultOpen(Host& host, const http::Request& req);
// key: the decoded path after "/__vl/v1/secret/".
http::Response handleSecret(Host& host, const http::Request& req, std::string_view key);

}  // namespace velune
