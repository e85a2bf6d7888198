#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "crypto.hpp"

namespace velune {

// The most getentropy gives in one call.
constexpr size_t kEntropyChunk = 256;

std::optional<std::string> randomBytes(size_t n) {
  // Straight from the kernel: a token needs no generator of OpenSSL's, whose start-up would be paid
  // (and kept in memory) by a host that otherwise only needs it to open the vault.
  std::string out(n, '\0');
  for (size_t at = 0; at < n; at += kEntropyChunk)
    if (getentropy(out.data() + at, std::min(kEntropyChunk, n - at)) != 0) return std::nullopt;
  return out;
}

std::string sha256(std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
         reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), reinterpret_cast<unsigned char*>(out.data()), &length) ||
      length != out.size())
    throw std::runtime_error("HMAC");
  return out;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velune
