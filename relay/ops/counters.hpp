// Counts kept where things happen (a refusal answered, a store call failed or tried again), read by
// the metrics when they are scraped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "http/refusal.hpp"

namespace velune::relay {

struct RelayCounters {
  // By Refusal, as a number; room to spare for reasons added later.
  std::array<std::atomic<std::uint64_t>, 128> refusals{};
  std::atomic<std::uint64_t> storeErrors{0};
  std::atomic<std::uint64_t> storeRetries{0};

  void refused(Refusal reason) {
    const auto index = static_cast<std::size_t>(reason);
    if (index < refusals.size()) ++refusals[index];
  }
};

inline RelayCounters& relayCounters() {
  static RelayCounters counters;
  return counters;
}

}  // namespace velune::relay
