// Devices waiting for their partner's next snapshot. Each device holds at most one wait; it is
// answered by the first push from another device of its space, or with nothing new once its time is
// up. One thread sleeps until the oldest wait's deadline: waiting costs no CPU.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "http_server.hpp"

namespace velune::relay {

// Told of every stored snapshot. In one process the waits hear it directly; relays sharing a
// database would carry it through the database's own notifications to each process's waits.
class PushSignal {
 public:
  virtual ~PushSignal() = default;
  virtual void pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) = 0;
};

class SyncWaits final : public PushSignal {
 public:
  explicit SyncWaits(std::chrono::milliseconds timeout);
  ~SyncWaits() override;
  SyncWaits(const SyncWaits&) = delete;
  SyncWaits& operator=(const SyncWaits&) = delete;

  // Registers the device's wait above `since`, answering its earlier one with nothing new. Returns a
  // ticket for settle().
  std::uint64_t add(const std::string& veluneId, const std::string& deviceId, std::int64_t since, unsigned version,
                    http::Answer answer);
  // Answers the wait with `seq` if it still waits under this ticket and `seq` is above its cursor.
  void settle(const std::string& veluneId, const std::string& deviceId, std::uint64_t ticket, std::int64_t seq);
  void pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) override;

  std::size_t waiting() const;

 private:
  struct Wait {
    std::uint64_t ticket = 0;
    std::int64_t since = 0;
    unsigned version = 11;
    http::Answer answer;
  };
  struct Deadline {
    std::chrono::steady_clock::time_point at;
    std::string veluneId;
    std::string deviceId;
    std::uint64_t ticket = 0;
  };
  void expire();

  const std::chrono::milliseconds timeout_;
  mutable std::mutex mu_;  // guards everything below
  std::condition_variable cv_;
  // Space, then device.
  std::unordered_map<std::string, std::unordered_map<std::string, Wait>> spaces_;
  // Every wait has the same length, so deadlines arrive in the order waits were added.
  std::deque<Deadline> deadlines_;
  std::uint64_t nextTicket_ = 1;
  std::size_t count_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

// {"news":true,"seq":N}, or {"news":false,"message":"rien de neuf"}.
http::Response waitAnswer(unsigned version, std::int64_t seq);
http::Response nothingNewAnswer(unsigned version);

}  // namespace velune::relay
