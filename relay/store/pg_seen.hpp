// When each device was last seen, written to PostgreSQL in the background: a device's calls after its
// first one only note the time in memory, and one statement a second writes every time noted. A
// device's first sight is written at once by the store (it decides whether the device has joined).
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "store/pg_db.hpp"

namespace velune::relay {

class PgSeenWriter {
 public:
  explicit PgSeenWriter(pg::Pool& pool);
  // Writes what is still noted.
  ~PgSeenWriter();
  PgSeenWriter(const PgSeenWriter&) = delete;
  PgSeenWriter& operator=(const PgSeenWriter&) = delete;

  void note(const std::string& veluneId, const std::string& deviceId, const std::string& lastSeenAt);
  // Writes what is noted now, so that a listing that follows shows it.
  void flush();

 private:
  void loop();

  pg::Pool& pool_;
  std::mutex flushing_;  // one flush at a time, so an older time never lands after a newer one
  std::mutex mu_;        // guards noted_ and stop_
  std::condition_variable cv_;
  std::map<std::pair<std::string, std::string>, std::string> noted_;  // (space, device) to ISO time
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velune::relay
