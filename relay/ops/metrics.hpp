// The relay's metrics in Prometheus text format, served on a listener of their own (--metrics-listen),
// never on the devices' one: requests by route and status with their latency, connections, waits,
// evictions, refusals by cause, store errors and retries, and the PostgreSQL pool's use.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http_server.hpp"
#include "store/pool.hpp"

namespace velune::relay {

class Metrics {
 public:
  // What is read at each scrape rather than counted as it happens.
  struct Sources {
    std::shared_ptr<http::ServerOptions::Counts> connections;
    std::function<std::size_t()> parkedWaits;
    // Absent with SQLite.
    std::function<PoolUse()> databasePool;
  };

  explicit Metrics(Sources sources);
  ~Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // One answered request; the path is reduced to its route, so labels stay few whatever is asked.
  void request(std::string_view method, std::string_view target, unsigned status,
               std::chrono::steady_clock::duration took);
  // The whole exposition, in text format 0.0.4.
  std::string scrape();

  // The metrics listener's handler: GET /metrics, and 404 for anything else.
  http::Handler handler();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The route a target's path belongs to, or "other".
std::string_view routeOf(std::string_view target);

}  // namespace velune::relay
