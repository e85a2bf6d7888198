#include "store/pg_seen.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace velune::relay {

PgSeenWriter::PgSeenWriter(pg::Pool& pool) : pool_(pool), thread_([this] { loop(); }) {}

PgSeenWriter::~PgSeenWriter() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_one();
  thread_.join();
  flush();
}

void PgSeenWriter::note(const std::string& veluneId, const std::string& deviceId, const std::string& lastSeenAt) {
  std::lock_guard lock(mu_);
  auto& at = noted_[{veluneId, deviceId}];
  if (at < lastSeenAt) at = lastSeenAt;
}

void PgSeenWriter::flush() {
  std::lock_guard one(flushing_);
  decltype(noted_) batch;
  {
    std::lock_guard lock(mu_);
    batch.swap(noted_);
  }
  if (batch.empty()) return;
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& [who, at] : batch) rows.push_back({{"v", who.first}, {"d", who.second}, {"a", at}});
  const std::string text = rows.dump();
  try {
    auto c = pool_.acquire();
    // ISO times of one format order as text; a time never goes back, and a revoked device keeps its last.
    c->query(
        "UPDATE devices d SET last_seen_at = s.a FROM json_to_recordset($1::json) AS s(v text, d text, a text) "
        "WHERE d.velune_id = s.v AND d.device_id = s.d AND d.revoked_at IS NULL AND d.last_seen_at < s.a",
        pg::Params().text(text));
  } catch (const pg::DbError& e) {
    // Only the displayed time lags: the next call of each device notes it again.
    std::fprintf(stderr, "velune-relay: stockage (markSeen) : %s\n", e.what());
  }
}

void PgSeenWriter::loop() {
  std::unique_lock lock(mu_);
  while (!stop_) {
    cv_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
    if (stop_) break;
    lock.unlock();
    flush();
    lock.lock();
  }
}

}  // namespace velune::relay
