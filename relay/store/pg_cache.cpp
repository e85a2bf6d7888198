#include "store/pg_cache.hpp"

#include <algorithm>
#include <charconv>

#include "http/auth.hpp"
#include "http/sync_waits.hpp"

namespace velune::relay {

std::optional<Note> parseNote(std::string_view payload) {
  std::vector<std::string_view> words;
  while (!payload.empty()) {
    auto space = payload.find(' ');
    auto word = payload.substr(0, space);
    if (!word.empty()) words.push_back(word);
    payload.remove_prefix(space == std::string_view::npos ? payload.size() : space + 1);
  }
  if (words.size() < 2 || words[0].size() != 1) return std::nullopt;
  Note note;
  note.kind = words[0][0];
  note.space = std::string(words[1]);
  if (note.kind == 'r' || note.kind == 'd') return note;
  if (note.kind != 'p' || words.size() < 3) return std::nullopt;
  auto [end, ec] = std::from_chars(words[2].data(), words[2].data() + words[2].size(), note.seq);
  if (ec != std::errc() || end != words[2].data() + words[2].size()) return std::nullopt;
  if (words.size() > 3) note.device = std::string(words[3]);
  return note;
}

std::string deviceKey(const std::string& veluneId, const std::string& deviceId) {
  return digestText("velune.device|" + veluneId + "|" + deviceId).substr(0, 22);
}

std::string pushNote(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) {
  return "p " + spaceKey(veluneId) + " " + std::to_string(seq) + " " + deviceKey(veluneId, deviceId);
}

std::string revocationNote(const std::string& veluneId) { return "r " + spaceKey(veluneId); }

std::string deviceNote(const std::string& veluneId) { return "d " + spaceKey(veluneId); }

PgCache::PgCache(PgCacheLimits limits) : tokens_(limits.tokens), spaces_(limits.spaces) {}

void PgCache::forgetAll() {
  tokens_.clear();
  spaces_.clear();
  ++deviceEpoch_;
}

void PgCache::listening() {
  std::lock_guard lock(mu_);
  forgetAll();
  live_ = true;
}

void PgCache::deaf() {
  std::lock_guard lock(mu_);
  forgetAll();
  live_ = false;
}

bool PgCache::live() const {
  std::lock_guard lock(mu_);
  return live_;
}

void PgCache::heard(const Note& note) {
  std::lock_guard lock(mu_);
  if (note.kind == 'p') {
    Space* space = spaces_.peek(note.space);
    if (!space) return;
    // A relay that does not name the device leaves the space to be read again.
    if (note.device.empty()) return spaces_.erase(note.space);
    auto& seq = space->seqs[note.device];
    seq = std::max(seq, note.seq);
    return;
  }
  // Revocations take snapshots away; any device change may concern a remembered token.
  if (note.kind == 'r') spaces_.erase(note.space);
  tokens_.eraseIf([&](const std::string&, const Token& t) { return t.space == note.space; });
  ++deviceEpoch_;
}

std::optional<Device> PgCache::device(const std::string& tokenHash) {
  std::lock_guard lock(mu_);
  if (!live_) return std::nullopt;
  if (Token* t = tokens_.find(tokenHash)) return t->device;
  return std::nullopt;
}

std::optional<std::uint64_t> PgCache::deviceTicket() {
  std::lock_guard lock(mu_);
  if (!live_) return std::nullopt;
  return deviceEpoch_;
}

void PgCache::remember(std::uint64_t ticket, const std::string& tokenHash, const Device& device) {
  // Revoked devices are not kept: their rows may yet be forgotten, which answers differently.
  if (device.revoked) return;
  std::string space = spaceKey(device.veluneId);
  std::lock_guard lock(mu_);
  if (!live_ || ticket != deviceEpoch_) return;
  tokens_.put(tokenHash, Token{device, std::move(space)});
}

void PgCache::seen(const std::string& tokenHash, const std::string& lastSeenAt) {
  std::lock_guard lock(mu_);
  if (Token* t = tokens_.peek(tokenHash)) t->device.lastSeenAt = lastSeenAt;
}

std::optional<std::int64_t> PgCache::latest(const std::string& veluneId, const std::string& exceptDevice) {
  std::string key = spaceKey(veluneId);
  std::lock_guard lock(mu_);
  if (!live_) return std::nullopt;
  Space* space = spaces_.find(key);
  if (!space || space->ticket) return std::nullopt;
  std::int64_t latest = 0;
  for (const auto& [device, seq] : space->seqs)
    if (device != exceptDevice) latest = std::max(latest, seq);
  return latest;
}

std::optional<std::uint64_t> PgCache::spaceTicket(const std::string& veluneId) {
  std::string key = spaceKey(veluneId);
  std::lock_guard lock(mu_);
  if (!live_ || spaces_.peek(key)) return std::nullopt;
  std::uint64_t ticket = nextTicket_++;
  spaces_.put(key, Space{ticket, {}});
  return ticket;
}

void PgCache::filled(std::uint64_t ticket, const std::string& veluneId, const Seqs& seqs) {
  std::string key = spaceKey(veluneId);
  std::lock_guard lock(mu_);
  // Gone (a revocation, a lost connection, or pushed out) or taken over: what was read may be stale.
  Space* space = spaces_.peek(key);
  if (!space || space->ticket != ticket) return;
  // Notes heard during the read are newer than it or the same: the higher seq of each device stands.
  for (const auto& [device, seq] : seqs) {
    auto& held = space->seqs[device];
    held = std::max(held, seq);
  }
  space->ticket = 0;
}

void PgCache::abandon(std::uint64_t ticket, const std::string& veluneId) {
  std::string key = spaceKey(veluneId);
  std::lock_guard lock(mu_);
  if (Space* space = spaces_.peek(key); space && space->ticket == ticket) spaces_.erase(key);
}

}  // namespace velune::relay
