// The host record shared by every request and the watchdog, and the process-wide fixed values.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velune {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kListenAddress = "127.0.0.1";
inline constexpr unsigned short kListenPort = 37654;
inline constexpr const char* kHostHeader = "127.0.0.1:37654";
inline constexpr const char* kOrigin = "http://127.0.0.1:37654";
inline constexpr const char* kPageUrl = "http://127.0.0.1:37654/";
inline constexpr const char* kAppDirName = "Velune";
inline constexpr const char* kVaultFileName = "secure-vault.json";
inline constexpr const char* kEdgeProfileName = "EdgeProfile";

inline constexpr auto kReadHeaderTimeout = std::chrono::seconds(8);
inline constexpr auto kLaunchDelay = std::chrono::milliseconds(120);
inline constexpr auto kWatchdogTick = std::chrono::seconds(3);
inline constexpr auto kSilenceLimit = std::chrono::seconds(20);
inline constexpr auto kFirstBeatLimit = std::chrono::seconds(120);

struct Host {
  std::string session;
  std::filesystem::path vaultPath;
  std::filesystem::path edgeProfile;

  std::mutex mu;  // guards the four fields below and serialises every vault file access
  bool vaultOpen = false;
  std::string entropy;  // 32 bytes once the vault is open
  Clock::time_point lastBeat;
  bool everBeat = false;
};

// n random bytes as unpadded base64url; nullopt when the random source fails.
std::optional<std::string> randToken(std::size_t n);

// Resolves (and creates) the application directory, makes the session token; nullptr when the
// random source fails.
std::unique_ptr<Host> newHost();

// The watchdog's decision on one tick. Both limits are strict.
bool watchdogShouldStop(bool everBeat, Clock::time_point lastBeat, Clock::time_point launch, Clock::time_point now);

}  // namespace velune
