#include "sync_waits.hpp"

#include <vector>

#include "answers.hpp"

namespace velune::relay {

http::Response waitAnswer(unsigned version, std::int64_t seq) {
  return jsonAnswer(version, 200, {{"news", true}, {"seq", seq}});
}

http::Response nothingNewAnswer(unsigned version) {
  return jsonAnswer(version, 200, {{"news", false}, {"message", "rien de neuf"}});
}

SyncWaits::SyncWaits(std::chrono::milliseconds timeout) : timeout_(timeout), thread_([this] { expire(); }) {}

SyncWaits::~SyncWaits() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_one();
  thread_.join();
}

std::uint64_t SyncWaits::add(const std::string& veluneId, const std::string& deviceId, std::int64_t since,
                             unsigned version, http::Answer answer) {
  http::Answer replaced;
  unsigned replacedVersion = 11;
  std::uint64_t ticket;
  bool first;
  {
    std::lock_guard lock(mu_);
    ticket = nextTicket_++;
    auto& slot = spaces_[veluneId][deviceId];
    if (slot.answer) {
      replaced = std::move(slot.answer);
      replacedVersion = slot.version;
    } else {
      ++count_;
    }
    slot = Wait{ticket, since, version, std::move(answer)};
    first = deadlines_.empty();
    deadlines_.push_back({std::chrono::steady_clock::now() + timeout_, veluneId, deviceId, ticket});
  }
  if (first) cv_.notify_one();
  // Answered outside the lock: an answer only posts to its connection's loop.
  if (replaced) replaced(nothingNewAnswer(replacedVersion));
  return ticket;
}

void SyncWaits::settle(const std::string& veluneId, const std::string& deviceId, std::uint64_t ticket,
                       std::int64_t seq) {
  http::Answer answer;
  unsigned version = 11;
  {
    std::lock_guard lock(mu_);
    auto space = spaces_.find(veluneId);
    if (space == spaces_.end()) return;
    auto it = space->second.find(deviceId);
    if (it == space->second.end() || it->second.ticket != ticket || seq <= it->second.since) return;
    answer = std::move(it->second.answer);
    version = it->second.version;
    space->second.erase(it);
    if (space->second.empty()) spaces_.erase(space);
    --count_;
  }
  answer(waitAnswer(version, seq));
}

void SyncWaits::pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) {
  std::vector<std::pair<http::Answer, unsigned>> woken;
  {
    std::lock_guard lock(mu_);
    auto space = spaces_.find(veluneId);
    if (space == spaces_.end()) return;
    auto& devices = space->second;
    for (auto it = devices.begin(); it != devices.end();) {
      // A device's own push is no news to it.
      if (it->first == deviceId || seq <= it->second.since) {
        ++it;
        continue;
      }
      woken.emplace_back(std::move(it->second.answer), it->second.version);
      it = devices.erase(it);
      --count_;
    }
    if (devices.empty()) spaces_.erase(space);
  }
  for (auto& [answer, version] : woken) answer(waitAnswer(version, seq));
}

std::size_t SyncWaits::waiting() const {
  std::lock_guard lock(mu_);
  return count_;
}

void SyncWaits::expire() {
  std::unique_lock lock(mu_);
  while (!stop_) {
    if (deadlines_.empty()) {
      cv_.wait(lock);
      continue;
    }
    auto at = deadlines_.front().at;
    if (std::chrono::steady_clock::now() < at) {
      cv_.wait_until(lock, at);
      continue;
    }
    Deadline due = std::move(deadlines_.front());
    deadlines_.pop_front();
    // A wait already answered or replaced left its deadline behind; it is dropped here.
    auto space = spaces_.find(due.veluneId);
    if (space == spaces_.end()) continue;
    auto it = space->second.find(due.deviceId);
    if (it == space->second.end() || it->second.ticket != due.ticket) continue;
    http::Answer answer = std::move(it->second.answer);
    unsigned version = it->second.version;
    space->second.erase(it);
    if (space->second.empty()) spaces_.erase(space);
    --count_;
    lock.unlock();
    answer(nothingNewAnswer(version));
    lock.lock();
  }
}

}  // namespace velune::relay
