// The relay's settings: command-line flags first, then VELUNE_RELAY_* environment variables (relay.env's
// included, below the process's own), then defaults.
#pragma once

#include <functional>
#include <string>

#include "http/api.hpp"
#include "result.hpp"

namespace velune::relay {

inline constexpr std::size_t kDefaultMaxWaits = 4096;

struct Settings {
  // "serve", "mint-secret", "check", "backup" or "help".
  std::string command = "serve";
  std::string listenAddress = "127.0.0.1";
  unsigned short port = 8787;
  std::string dataDir = "velune-relay-data";
  // Address devices use to reach the relay, written to the info file; empty: derived from the listener.
  std::string publicUrl;
  std::string tlsCert;
  std::string tlsKey;
  BodyLimits limits;
  Quotas quotas;
  unsigned threads = 4;
  // Connections served at once; beyond it the longest-idle one makes room.
  std::size_t maxConnections = 512;
  // Of those, at most this many from one client address; 0: no such cap (behind a proxy, every
  // connection comes from the proxy's address).
  std::size_t maxConnectionsPerAddress = 64;
  // How long a device's wait for news is held before it is answered with nothing new.
  unsigned waitSeconds = 25;
  // Waits held at once: 0 sizes it under the open-file limit (at most kDefaultMaxWaits).
  std::size_t maxWaits = 0;
  // Of those, at most this many from one client address; 0: no such cap.
  std::size_t maxWaitsPerAddress = 64;
  // Time for a request's header to arrive, idle time between requests included.
  unsigned headerSeconds = 30;
  // Time for an answer to be written, once a client has stopped reading.
  unsigned writeSeconds = 300;
  // On SIGTERM or SIGINT, how long requests already read have to be answered before the relay exits.
  unsigned drainSeconds = 30;
  // From the environment only: a flag would show in the process list.
  std::string bootstrapSecret;
  // The copy made by "backup".
  std::string backupFile;
  // A postgresql:// address: the relay keeps everything there instead of SQLite in the data folder.
  std::string database;
  // --metrics-listen: Prometheus metrics on a listener of their own.
  bool metrics = false;
  std::string metricsAddress;
  unsigned short metricsPort = 0;
  // The relay.env read before this parse (given by flag or variable; empty: the default one).
  std::string envFile;
  // A data folder of a SQLite relay whose data is copied into `database`, after which the command ends.
  std::string migrateFrom;
};

// Reads an environment variable; nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

// The failure message is French, for the operator.
Result<Settings> parseSettings(int argc, const char* const* argv, const EnvLookup& env);

// The address written to the info file: the configured public URL, else the listener's own.
std::string publicUrlFor(const Settings& settings, unsigned short boundPort);

std::string usageText();

}  // namespace velune::relay
