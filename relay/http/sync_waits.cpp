#include "http/sync_waits.hpp"

#include "http/answers.hpp"
#include "http/auth.hpp"

namespace velune::relay {

http::Response waitAnswer(unsigned version, std::int64_t seq) {
  return jsonAnswer(version, 200, {{"news", true}, {"seq", seq}});
}

http::Response nothingNewAnswer(unsigned version) {
  return jsonAnswer(version, 200, {{"news", false}, {"message", "rien de neuf"}});
}

std::string spaceKey(const std::string& veluneId) { return digestText("velune.space|" + veluneId).substr(0, 22); }

SyncWaits::SyncWaits(std::chrono::milliseconds timeout, WaitCaps caps)
    : timeout_(timeout), caps_(caps), thread_([this] { expire(); }) {}

SyncWaits::~SyncWaits() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_one();
  thread_.join();
}

SyncWaits::Wait SyncWaits::take(std::unordered_map<std::string, Space>::iterator space,
                                std::unordered_map<std::string, Wait>::iterator& it) {
  Wait wait = std::move(it->second);
  it = space->second.devices.erase(it);
  if (auto a = perAddress_.find(wait.address); a != perAddress_.end() && --a->second == 0) perAddress_.erase(a);
  --count_;
  return wait;
}

std::optional<std::uint64_t> SyncWaits::add(const std::string& veluneId, const std::string& deviceId,
                                            const std::string& address, std::int64_t since, unsigned version,
                                            http::Answer answer) {
  Wait replaced;
  std::uint64_t ticket;
  bool first;
  {
    std::lock_guard lock(mu_);
    if (released_) return std::nullopt;
    auto space = spaces_.find(veluneId);
    std::optional<std::unordered_map<std::string, Wait>::iterator> earlier;
    if (space != spaces_.end())
      if (auto it = space->second.devices.find(deviceId); it != space->second.devices.end()) earlier = it;
    // The device's earlier wait makes way for this one, so it leaves the counts it is in.
    const std::size_t inSpace = space == spaces_.end() ? 0 : space->second.devices.size() - (earlier ? 1 : 0);
    const std::size_t total = count_ - (earlier ? 1 : 0);
    std::size_t fromAddress = 0;
    if (auto a = perAddress_.find(address); a != perAddress_.end()) fromAddress = a->second;
    if (earlier && (*earlier)->second.address == address) --fromAddress;
    if ((caps_.total && total >= caps_.total) || (caps_.perSpace && inSpace >= caps_.perSpace) ||
        (caps_.perAddress && !address.empty() && fromAddress >= caps_.perAddress))
      return std::nullopt;
    if (space == spaces_.end()) space = spaces_.emplace(veluneId, Space{spaceKey(veluneId), {}}).first;
    if (earlier) replaced = take(space, *earlier);
    ticket = nextTicket_++;
    space->second.devices[deviceId] = Wait{ticket, since, version, address, std::move(answer)};
    ++count_;
    if (!address.empty()) ++perAddress_[address];
    first = deadlines_.empty();
    deadlines_.push_back({std::chrono::steady_clock::now() + timeout_, veluneId, deviceId, ticket});
  }
  if (first) cv_.notify_one();
  // Answered outside the lock: an answer only posts to its connection's loop.
  if (replaced.answer) replaced.answer(nothingNewAnswer(replaced.version));
  return ticket;
}

void SyncWaits::settle(const std::string& veluneId, const std::string& deviceId, std::uint64_t ticket,
                       std::int64_t seq) {
  Wait wait;
  {
    std::lock_guard lock(mu_);
    auto space = spaces_.find(veluneId);
    if (space == spaces_.end()) return;
    auto it = space->second.devices.find(deviceId);
    if (it == space->second.devices.end() || it->second.ticket != ticket || seq <= it->second.since) return;
    wait = take(space, it);
    if (space->second.devices.empty()) spaces_.erase(space);
  }
  wait.answer(waitAnswer(wait.version, seq));
}

void SyncWaits::pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) {
  std::vector<Wait> woken;
  {
    std::lock_guard lock(mu_);
    auto space = spaces_.find(veluneId);
    if (space == spaces_.end()) return;
    auto& devices = space->second.devices;
    for (auto it = devices.begin(); it != devices.end();) {
      // A device's own push is no news to it.
      if (it->first == deviceId || seq <= it->second.since) {
        ++it;
        continue;
      }
      woken.push_back(take(space, it));
    }
    if (devices.empty()) spaces_.erase(space);
  }
  for (auto& wait : woken) wait.answer(waitAnswer(wait.version, seq));
}

void SyncWaits::revoked(const std::string& veluneId, const std::vector<std::string>& deviceIds) {
  std::vector<Wait> ended;
  {
    std::lock_guard lock(mu_);
    auto space = spaces_.find(veluneId);
    if (space == spaces_.end()) return;
    for (const auto& id : deviceIds)
      if (auto it = space->second.devices.find(id); it != space->second.devices.end()) ended.push_back(take(space, it));
    if (space->second.devices.empty()) spaces_.erase(space);
  }
  for (auto& wait : ended) {
    auto res = refusalAnswer(wait.version, Refusal::DeviceRevoked);
    res.keep_alive(false);
    wait.answer(std::move(res));
  }
}

std::vector<SyncWaits::Waiting> SyncWaits::waitingBelow(const std::string& key, std::int64_t seq) const {
  std::vector<Waiting> out;
  std::lock_guard lock(mu_);
  for (const auto& [veluneId, space] : spaces_) {
    if (!key.empty() && space.key != key) continue;
    for (const auto& [deviceId, wait] : space.devices)
      if (wait.since < seq) out.push_back({veluneId, deviceId, wait.ticket, wait.since});
  }
  return out;
}

std::size_t SyncWaits::waiting() const {
  std::lock_guard lock(mu_);
  return count_;
}

void SyncWaits::release() {
  std::vector<Wait> open;
  {
    std::lock_guard lock(mu_);
    released_ = true;
    for (auto space = spaces_.begin(); space != spaces_.end(); ++space)
      for (auto it = space->second.devices.begin(); it != space->second.devices.end();) open.push_back(take(space, it));
    spaces_.clear();
    deadlines_.clear();
  }
  for (auto& wait : open) wait.answer(nothingNewAnswer(wait.version));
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
    auto it = space->second.devices.find(due.deviceId);
    if (it == space->second.devices.end() || it->second.ticket != due.ticket) continue;
    Wait wait = take(space, it);
    if (space->second.devices.empty()) spaces_.erase(space);
    lock.unlock();
    wait.answer(nothingNewAnswer(wait.version));
    lock.lock();
  }
}

}  // namespace velune::relay
