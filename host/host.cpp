#include "host.hpp"

#include "base64.hpp"
#include "crypto.hpp"
#include "platform.hpp"

namespace velune {

std::optional<std::string> randToken(std::size_t n) {
  auto bytes = randomBytes(n);
  if (!bytes) return std::nullopt;
  return b64Encode(*bytes, B64::Url);
}

std::unique_ptr<Host> newHost() {
  auto token = randToken(32);
  if (!token) return nullptr;
  auto host = std::make_unique<Host>();
  auto dir = platform::appDir();
  platform::makeOwnerOnlyDirs(dir);  // a failure shows later as a failed vault write
  host->session = std::move(*token);
  host->vaultPath = dir / platform::asciiName(kVaultFileName);
  host->edgeProfile = dir / platform::asciiName(kEdgeProfileName);
  host->lastBeat = Clock::now();
  return host;
}

bool watchdogShouldStop(bool everBeat, Clock::time_point lastBeat, std::size_t liveStreams, Clock::time_point launch,
                        Clock::time_point now) {
  if (liveStreams > 0) return false;
  if (everBeat) return now - lastBeat > kSilenceLimit;
  return now - launch > kFirstBeatLimit;
}

}  // namespace velune
