// Relays sharing one PostgreSQL database tell each other of stored snapshots and revocations through
// the database's own notifications: the store sends one inside the write's transaction (delivered at
// commit), and every relay process listens on the channel with a connection of its own and wakes its
// waiting devices. A dropped listener reconnects; waits that missed a notification meanwhile still
// end with « rien de neuf » and the next one reads the store.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <thread>

#include "http/sync_waits.hpp"
#include "store/store.hpp"

namespace velune::relay {

inline constexpr const char* kPushChannel = "velune_push";

// The notifications' payloads name the space by its spaceKey alone: no id of a space or a device
// reaches whoever else may listen on the database.
std::string pushNote(const std::string& veluneId, std::int64_t seq);  // "p KEY SEQ"
std::string revocationNote(const std::string& veluneId);              // "r KEY"

class PgPushSignal final : public PushSignal {
 public:
  // `store` answers which waits a notification concerns.
  PgPushSignal(std::string url, SyncWaits& waits, Store& store);
  ~PgPushSignal() override;
  PgPushSignal(const PgPushSignal&) = delete;
  PgPushSignal& operator=(const PgPushSignal&) = delete;

  // This process's waits hear at once; the others through the store's notification.
  void pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) override;
  void revoked(const std::string& veluneId, const std::vector<std::string>& deviceIds) override;

 private:
  void listen();
  void heard(const std::string& payload);
  // Sleeps up to `seconds`; false when told to stop meanwhile.
  bool pause(int seconds);

  const std::string url_;
  SyncWaits& waits_;
  Store& store_;
  int stopFd_ = -1;  // an eventfd: readable once the listener must end
  std::thread listener_;
};

}  // namespace velune::relay
