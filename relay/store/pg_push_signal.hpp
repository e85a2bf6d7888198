// Relays sharing one PostgreSQL database tell each other of stored snapshots and revocations through
// the database's own notifications: the store sends one inside the write's transaction (delivered at
// commit), and every relay process listens on the channel with a connection of its own, keeps its
// store's memory current and wakes its waiting devices. While the listener is down the store asks the
// database; once it listens again, every open wait asks the store whether it missed a push.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <thread>

#include "http/sync_waits.hpp"
#include "store/pg_store.hpp"

namespace velune::relay {

class PgPushSignal final : public PushSignal {
 public:
  // `store` answers which waits a notification concerns; its memory hears every note first, and
  // answers nothing while this listener is not listening.
  PgPushSignal(std::string url, SyncWaits& waits, PgStore& store);
  ~PgPushSignal() override;
  PgPushSignal(const PgPushSignal&) = delete;
  PgPushSignal& operator=(const PgPushSignal&) = delete;

  // This process's waits hear at once; the others through the store's notification.
  void pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) override;
  void revoked(const std::string& veluneId, const std::vector<std::string>& deviceIds) override;

 private:
  void listen();
  void heard(const std::string& payload);
  // Listening again: open waits may have missed a push meanwhile, so each asks the store.
  void catchUp();
  // Sleeps up to `seconds`; false when told to stop meanwhile.
  bool pause(int seconds);

  const std::string url_;
  SyncWaits& waits_;
  PgStore& store_;
  int stopFd_ = -1;  // an eventfd: readable once the listener must end
  std::thread listener_;
};

}  // namespace velune::relay
