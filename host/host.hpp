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
// Limits that keep one local client from holding the server: the page's requests are small and
// local, so these are generous for it, and short enough that stalled bodies free their places well
// before the page's heartbeats would be missed (20 s).
inline constexpr auto kBodyTimeout = std::chrono::seconds(10);
inline constexpr auto kWriteTimeout = std::chrono::seconds(60);
// Under a desktop session's 1024 descriptors, with room for the listener, files and the browser.
inline constexpr std::size_t kMaxConnections = 512;
inline constexpr auto kLaunchDelay = std::chrono::milliseconds(120);
inline constexpr auto kWatchdogTick = std::chrono::seconds(3);
inline constexpr auto kSilenceLimit = std::chrono::seconds(20);
inline constexpr auto kFirstBeatLimit = std::chrono::seconds(120);
// A window holds one liveness stream; a few more cover reloads and a second window, and the cap
// keeps a runaway page from holding every descriptor.
inline constexpr std::size_t kMaxLiveStreams = 16;
// How often an open liveness stream carries a few bytes: enough for either end to find a dead
// connection, too little to fill a frozen window's socket buffer in days.
inline constexpr auto kLiveBeatEvery = std::chrono::seconds(15);

struct Host {
  std::string session;
  std::filesystem::path vaultPath;
  std::filesystem::path edgeProfile;

  std::mutex mu;  // guards the five fields below and serialises every vault file access
  bool vaultOpen = false;
  std::string entropy;  // 32 bytes once the vault is open
  // A heartbeat, and the opening and the end of a liveness stream, are signs of life.
  Clock::time_point lastBeat;
  bool everBeat = false;
  // Liveness streams open now: while there is one, the window lives, whatever its timers do.
  std::size_t liveStreams = 0;
};

// n random bytes as unpadded base64url; nullopt when the random source fails.
std::optional<std::string> randToken(std::size_t n);

// Resolves (and creates) the application directory, makes the session token; nullptr when the
// random source fails.
std::unique_ptr<Host> newHost();

// The watchdog's decision on one tick: never while a liveness stream is open; else both limits are
// strict.
bool watchdogShouldStop(bool everBeat, Clock::time_point lastBeat, std::size_t liveStreams, Clock::time_point launch,
                        Clock::time_point now);

}  // namespace velune
