// What one relay process on PostgreSQL remembers between calls, so that the calls devices make most
// (the token check, and a pull or a wait that finds nothing above its cursor) need no round trip to
// the database: each token's device, and each space's newest snapshot per device.
//
// Kept current by the database's notifications, which every write sends inside its transaction, and
// by this process's own writes once committed. Memory answers only while the notification connection
// is listening: before its LISTEN is confirmed and from the moment it is lost, every question goes to
// the database, and the memory starts empty again once it listens anew, so nothing said while a note
// could have been missed survives. Bounded: the least recently used entries make way.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/lru.hpp"
#include "store/store.hpp"

namespace velune::relay {

inline constexpr const char* kPushChannel = "velune_push";

// The notifications' payloads name a space and a device by keys drawn from their ids by SHA-256: no
// id of a space or a device, and no token, reaches whoever else may listen on the database.
//   "p SPACE SEQ DEVICE"  a snapshot stored
//   "r SPACE"             devices revoked, their snapshots gone
//   "d SPACE"             a device row changed otherwise (label, claim, expiry, forgotten)
struct Note {
  char kind = 0;
  std::string space;
  std::int64_t seq = 0;
  std::string device;  // "p" only; empty from a relay that did not send it
};
std::optional<Note> parseNote(std::string_view payload);
std::string deviceKey(const std::string& veluneId, const std::string& deviceId);
std::string pushNote(const std::string& veluneId, const std::string& deviceId, std::int64_t seq);
std::string revocationNote(const std::string& veluneId);
std::string deviceNote(const std::string& veluneId);

// How many entries memory keeps.
struct PgCacheLimits {
  std::size_t tokens = 50000;  // about half a KiB each
  std::size_t spaces = 20000;
};

class PgCache {
 public:
  explicit PgCache(PgCacheLimits limits = {});

  // LISTEN confirmed: memory answers again, starting empty.
  void listening();
  // The notification connection is lost (or not yet open): memory answers nothing.
  void deaf();
  bool live() const;
  // A note heard from the database, or this process's own after its commit.
  void heard(const Note& note);

  // The device of a token hash, when known and not revoked.
  std::optional<Device> device(const std::string& tokenHash);
  // Taken before reading a token's device from the database: the answer is kept only when nothing
  // about devices was heard meanwhile. nullopt: not listening, nothing is kept.
  std::optional<std::uint64_t> deviceTicket();
  void remember(std::uint64_t ticket, const std::string& tokenHash, const Device& device);
  // The device was seen at `lastSeenAt` (ISO text).
  void seen(const std::string& tokenHash, const std::string& lastSeenAt);

  // Each device's current snapshot of a space, by deviceKey().
  using Seqs = std::vector<std::pair<std::string, std::int64_t>>;
  // The highest seq of the space's snapshots, leaving out the device whose key is `exceptDevice`
  // (none when empty); 0 when none. nullopt: unknown, ask the database.
  std::optional<std::int64_t> latest(const std::string& veluneId, const std::string& exceptDevice = {});
  // Taken before reading a space's snapshots from the database; notes heard meanwhile are merged into
  // what filled() brings. nullopt: not listening, or another call is already reading it.
  std::optional<std::uint64_t> spaceTicket(const std::string& veluneId);
  void filled(std::uint64_t ticket, const std::string& veluneId, const Seqs& seqs);
  // The read failed: the space is left unknown.
  void abandon(std::uint64_t ticket, const std::string& veluneId);

 private:
  struct Token {
    Device device;
    std::string space;
  };
  struct Space {
    std::uint64_t ticket = 0;  // of the read filling it; 0 once filled
    std::unordered_map<std::string, std::int64_t> seqs;
  };
  void forgetAll();  // under mu_

  mutable std::mutex mu_;  // guards everything below
  bool live_ = false;
  std::uint64_t nextTicket_ = 1;
  // Moves on with every note about devices and every change of listening: a token read from before
  // it is not kept.
  std::uint64_t deviceEpoch_ = 0;
  Lru<std::string, Token> tokens_;  // by token hash
  Lru<std::string, Space> spaces_;  // by spaceKey()
};

}  // namespace velune::relay
