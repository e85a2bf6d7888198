// System cryptography both programs need: random bytes, SHA-256 and HMAC-SHA256.
// One implementation per platform (OpenSSL on POSIX, BCrypt on Windows), chosen by CMake.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velune {

// n bytes from the system's cryptographic source; nullopt when the source fails.
std::optional<std::string> randomBytes(size_t n);

// 32-byte digest; throws std::runtime_error when the system cannot compute it.
std::string sha256(std::string_view data);

// 32-byte HMAC-SHA256 of data under key; throws std::runtime_error when the system cannot compute it.
std::string hmacSha256(std::string_view key, std::string_view data);

// Comparison whose time does not depend on where the texts differ.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace velune
