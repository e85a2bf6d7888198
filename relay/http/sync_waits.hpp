// Devices waiting for their partner's next snapshot. Each device holds at most one wait; it is
// answered by the first push from another device of its space, or with nothing new once its time is
// up. One thread sleeps until the oldest wait's deadline: waiting costs no CPU.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http_server.hpp"

namespace velune::relay {

// Told of every stored snapshot and every revocation. In one process the waits hear them directly;
// relays sharing a database carry them through the database's own notifications to each process's waits.
class PushSignal {
 public:
  virtual ~PushSignal() = default;
  virtual void pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) = 0;
  virtual void revoked(const std::string& veluneId, const std::vector<std::string>& deviceIds) = 0;
};

// How many waits are held at once; zero: no cap. Each wait holds a connection, so a descriptor.
struct WaitCaps {
  std::size_t total = 0;
  std::size_t perSpace = 0;
  std::size_t perAddress = 0;
};

class SyncWaits final : public PushSignal {
 public:
  explicit SyncWaits(std::chrono::milliseconds timeout, WaitCaps caps = {});
  ~SyncWaits() override;
  SyncWaits(const SyncWaits&) = delete;
  SyncWaits& operator=(const SyncWaits&) = delete;

  // Registers the device's wait above `since`, answering its earlier one with nothing new. Returns a
  // ticket for settle(), or nullopt when a cap is reached: nothing is held and the caller answers.
  std::optional<std::uint64_t> add(const std::string& veluneId, const std::string& deviceId, const std::string& address,
                                   std::int64_t since, unsigned version, http::Answer answer);
  // Answers the wait with `seq` if it still waits under this ticket and `seq` is above its cursor.
  void settle(const std::string& veluneId, const std::string& deviceId, std::uint64_t ticket, std::int64_t seq);
  void pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) override;
  // Answers the open waits of these devices as revoked, closing their connections.
  void revoked(const std::string& veluneId, const std::vector<std::string>& deviceIds) override;

  struct Waiting {
    std::string veluneId;
    std::string deviceId;
    std::uint64_t ticket = 0;
    std::int64_t since = 0;
  };
  // The waits of the space whose spaceKey() is `key` (of every space when empty), below `seq`.
  std::vector<Waiting> waitingBelow(const std::string& key, std::int64_t seq) const;

  std::size_t waiting() const;
  // The relay is stopping: every open wait is answered with nothing new, and later ones are not held
  // (add() answers nullopt), so each device hears at once and comes back to another relay.
  void release();

 private:
  struct Wait {
    std::uint64_t ticket = 0;
    std::int64_t since = 0;
    unsigned version = 11;
    std::string address;
    http::Answer answer;
  };
  struct Space {
    std::string key;
    std::unordered_map<std::string, Wait> devices;
  };
  struct Deadline {
    std::chrono::steady_clock::time_point at;
    std::string veluneId;
    std::string deviceId;
    std::uint64_t ticket = 0;
  };
  void expire();
  // Takes the device's wait out, answer and all; under mu_. `it` is left past the removed wait.
  Wait take(std::unordered_map<std::string, Space>::iterator space,
            std::unordered_map<std::string, Wait>::iterator& it);

  const std::chrono::milliseconds timeout_;
  const WaitCaps caps_;
  mutable std::mutex mu_;  // guards everything below
  std::condition_variable cv_;
  std::unordered_map<std::string, Space> spaces_;
  std::unordered_map<std::string, std::size_t> perAddress_;
  // Every wait has the same length, so deadlines arrive in the order waits were added.
  std::deque<Deadline> deadlines_;
  std::uint64_t nextTicket_ = 1;
  std::size_t count_ = 0;
  bool stop_ = false;
  bool released_ = false;
  std::thread thread_;
};

// {"news":true,"seq":N}, or {"news":false,"message":"rien de neuf"}.
http::Response waitAnswer(unsigned version, std::int64_t seq);
http::Response nothingNewAnswer(unsigned version);

// A space's name in messages that other processes may read: it names neither the space nor a device.
std::string spaceKey(const std::string& veluneId);

}  // namespace velune::relay
