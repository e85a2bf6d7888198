#include <utility>
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <stdexcept>

#include "crypto.hpp"

namespace velune {

std::optional<std::string> randomBytes(size_t n) {
  std::string out(n, '\0');
  if (n == 0) return out;
  NTSTATUS st = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(n),
                                BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (st < 0) return std::nullopt;
  return out;
}

// A digest that could not be computed must never stand in for one (an empty entropy would open
// the vault for any password): the failure is thrown, and the request answered 500.
std::string sha256(std::string_view data) {
  std::string out(32, '\0');
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
    throw std::runtime_error("BCryptOpenAlgorithmProvider");
  NTSTATUS st = BCryptHash(alg, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                           static_cast<ULONG>(data.size()), reinterpret_cast<PUCHAR>(out.data()), 32);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (st < 0) throw std::runtime_error("BCryptHash");
  return out;
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  std::string out(32, '\0');
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) < 0)
    throw std::runtime_error("BCryptOpenAlgorithmProvider");
  NTSTATUS st = BCryptHash(alg, reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())), static_cast<ULONG>(key.size()),
                           reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), static_cast<ULONG>(data.size()),
                           reinterpret_cast<PUCHAR>(out.data()), 32);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (st < 0) throw std::runtime_error("BCryptHash");
  return out;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace velune
