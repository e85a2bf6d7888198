#include "store/pg_push_signal.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace velune::relay {
namespace {

// A listener that has heard nothing for this long asks the server something: a connection that died
// without a word (a peer gone from the network) is noticed by the second silence at the latest.
constexpr int kSilenceMs = 15000;
constexpr int kMaxBackoffSeconds = 5;

// The listener's connection carries its process's id in its name, so an operator (or a test) can
// tell which relay process it belongs to in pg_stat_activity.
PGconn* connectListener(const std::string& url) {
  const std::string name = "velune-relay listen " + std::to_string(::getpid());
  const char* keys[] = {"dbname", "application_name", "keepalives_idle", "keepalives_interval", "keepalives_count",
                        nullptr};
  const char* values[] = {url.c_str(), name.c_str(), "10", "5", "3", nullptr};
  return PQconnectdbParams(keys, values, 1);
}

}  // namespace

PgPushSignal::PgPushSignal(std::string url, SyncWaits& waits, PgStore& store)
    : url_(std::move(url)), waits_(waits), store_(store), stopFd_(::eventfd(0, EFD_CLOEXEC)), listener_([this] {
        listen();
      }) {}

PgPushSignal::~PgPushSignal() {
  std::uint64_t one = 1;
  if (::write(stopFd_, &one, sizeof one) < 0) std::fprintf(stderr, "velune-relay: arrêt de l'écoute impossible\n");
  listener_.join();
  ::close(stopFd_);
}

void PgPushSignal::pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) {
  waits_.pushed(veluneId, deviceId, seq);
}

void PgPushSignal::revoked(const std::string& veluneId, const std::vector<std::string>& deviceIds) {
  waits_.revoked(veluneId, deviceIds);
}

// The store's memory hears the note first, so the waits it wakes, and every call after, see it. The
// note names no device: each wait of the space asks the store whether another device pushed above its
// cursor. This process's own notes find their waits already answered.
void PgPushSignal::heard(const std::string& payload) {
  auto note = parseNote(payload);
  if (!note) return;
  store_.cache().heard(*note);
  if (note->kind == 'p') {
    for (const auto& w : waits_.waitingBelow(note->space, note->seq))
      if (auto latest = store_.latestSeqOfOthers(w.veluneId, w.deviceId); latest && latest.value() > w.since)
        waits_.settle(w.veluneId, w.deviceId, w.ticket, latest.value());
    return;
  }
  if (note->kind != 'r') return;
  auto waiting = waits_.waitingBelow(note->space, std::numeric_limits<std::int64_t>::max());
  if (waiting.empty()) return;
  auto devices = store_.listDevices(waiting.front().veluneId);
  if (!devices) return;
  std::vector<std::string> gone;
  for (const auto& w : waiting) {
    auto row = std::find_if(devices.value().begin(), devices.value().end(),
                            [&](const Device& d) { return d.deviceId == w.deviceId; });
    // Forgotten devices are gone from the list as well.
    if (row == devices.value().end() || row->revoked) gone.push_back(w.deviceId);
  }
  if (!gone.empty()) waits_.revoked(waiting.front().veluneId, gone);
}

void PgPushSignal::catchUp() {
  for (const auto& w : waits_.waitingBelow({}, std::numeric_limits<std::int64_t>::max()))
    if (auto latest = store_.latestSeqOfOthers(w.veluneId, w.deviceId); latest && latest.value() > w.since)
      waits_.settle(w.veluneId, w.deviceId, w.ticket, latest.value());
}

bool PgPushSignal::pause(int seconds) {
  pollfd stop{stopFd_, POLLIN, 0};
  return ::poll(&stop, 1, seconds * 1000) == 0;
}

void PgPushSignal::listen() {
  int backoff = 1;
  bool lost = false;
  for (;;) {
    PGconn* conn = connectListener(url_);
    bool listening = false;
    if (PQstatus(conn) == CONNECTION_OK) {
      PGresult* res = PQexec(conn, (std::string("LISTEN ") + kPushChannel).c_str());
      listening = PQresultStatus(res) == PGRES_COMMAND_OK;
      PQclear(res);
    }
    if (listening) {
      // Every commit from here on is heard: memory may answer again, from empty.
      store_.cache().listening();
      if (lost) std::fprintf(stderr, "velune-relay: écoute des envois de la base rétablie\n");
      catchUp();
      backoff = 1;
    }
    bool asked = false;  // a question of ours is unanswered
    while (listening) {
      // Sleeps until the database speaks or the relay stops: no CPU while nothing happens.
      pollfd fds[2] = {{PQsocket(conn), POLLIN, 0}, {stopFd_, POLLIN, 0}};
      int ready = ::poll(fds, 2, kSilenceMs);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents) {
        store_.cache().deaf();
        PQfinish(conn);
        return;
      }
      if (ready == 0) {
        if (asked || !PQsendQuery(conn, "SELECT 1")) break;
        asked = true;
        continue;
      }
      if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK) break;
      while (!PQisBusy(conn)) {
        PGresult* answer = PQgetResult(conn);
        if (!answer) break;
        asked = false;
        PQclear(answer);
      }
      while (PGnotify* note = PQnotifies(conn)) {
        std::string payload = note->extra;
        PQfreemem(note);
        heard(payload);
      }
    }
    // From here until the next LISTEN, a note may be missed: the store asks the database.
    store_.cache().deaf();
    PQfinish(conn);
    lost = true;
    std::fprintf(stderr, "velune-relay: écoute des envois de la base interrompue, nouvel essai dans %d s\n", backoff);
    if (!pause(backoff)) return;
    backoff = std::min(backoff * 2, kMaxBackoffSeconds);
  }
}

}  // namespace velune::relay
