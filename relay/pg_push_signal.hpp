// Relays sharing one PostgreSQL database tell each other of stored snapshots through the database's
// own notifications: each push is announced on a channel, and every relay process listens on it with
// a connection of its own and wakes its waiting devices. A dropped listener reconnects; waits that
// missed a notification meanwhile still end with « rien de neuf » and the next one reads the store.
#pragma once

#include <libpq-fe.h>

#include <mutex>
#include <string>
#include <thread>

#include "sync_waits.hpp"

namespace velune::relay {

class PgPushSignal final : public PushSignal {
 public:
  PgPushSignal(std::string url, SyncWaits& waits);
  ~PgPushSignal() override;
  PgPushSignal(const PgPushSignal&) = delete;
  PgPushSignal& operator=(const PgPushSignal&) = delete;

  void pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) override;

 private:
  void listen();
  // Sleeps up to `seconds`; false when told to stop meanwhile.
  bool pause(int seconds);

  const std::string url_;
  SyncWaits& waits_;
  std::mutex notifyMu_;  // guards notifier_
  PGconn* notifier_ = nullptr;
  int stopFd_ = -1;  // an eventfd: readable once the listener must end
  std::thread listener_;
};

}  // namespace velune::relay
