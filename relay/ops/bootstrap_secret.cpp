#include "ops/bootstrap_secret.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base64.hpp"
#include "crypto.hpp"
#include "http/auth.hpp"

namespace velune::relay {
namespace {

Status writeOwnerOnly(const std::string& path, const std::string& text) {
  std::string temp = path + ".tmp";
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return "Impossible d'écrire " + temp + " : " + std::strerror(errno);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return "Impossible d'écrire " + temp + " : " + why;
    }
    done += static_cast<size_t>(n);
  }
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced || ::rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "Impossible d'écrire " + path + " : " + why;
  }
  return std::nullopt;
}

}  // namespace

std::string infoFilePath(const std::string& dataDir) { return dataDir + "/relay-info.json"; }

std::string recordedRelayUrl(const std::string& dataDir) {
  std::ifstream in(infoFilePath(dataDir));
  if (!in) return "";
  auto info = nlohmann::json::parse(in, nullptr, false);
  if (!info.is_object() || !info.contains("relayUrl") || !info["relayUrl"].is_string()) return "";
  return info["relayUrl"].get<std::string>();
}

Result<std::string> mintSecret(Store& store, const std::string& dataDir, const std::string& publicUrl, Millis now) {
  auto bytes = randomBytes(32);
  if (!bytes) return Result<std::string>::fail("Source aléatoire du système indisponible.");
  std::string secret = b64Encode(*bytes, B64::Url);
  // The file first: a secret the operator cannot read is worth nothing, so it is recorded only once written.
  nlohmann::ordered_json info = {{"relayUrl", publicUrl}, {"bootstrapSecret", secret}, {"createdAt", isoMillis(now)}};
  if (auto failed = writeOwnerOnly(infoFilePath(dataDir), info.dump(2) + "\n"))
    return Result<std::string>::fail(*failed);
  auto added = store.addSecret(digestText(secret), now);
  if (!added) return Result<std::string>::fail(std::string(answerFor(added.refusal()).text));
  return Result<std::string>::ok(secret);
}

Result<std::optional<std::string>> ensureSecret(Store& store, const std::string& dataDir, const std::string& publicUrl,
                                                const std::string& configuredSecret, Millis now) {
  using R = Result<std::optional<std::string>>;
  if (!configuredSecret.empty()) {
    auto added = store.addSecret(digestText(configuredSecret), now);
    if (!added) return R::fail(std::string(answerFor(added.refusal()).text));
    return R::ok(std::nullopt);
  }
  auto known = store.hasSecrets();
  if (!known) return R::fail(std::string(answerFor(known.refusal()).text));
  if (known.value()) return R::ok(std::nullopt);
  auto minted = mintSecret(store, dataDir, publicUrl, now);
  if (!minted) return R::fail(minted.error());
  return R::ok(std::move(minted.value()));
}

}  // namespace velune::relay
