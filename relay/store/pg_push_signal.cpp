#include "store/pg_push_signal.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>

namespace velune::relay {

std::string pushNote(const std::string& veluneId, std::int64_t seq) {
  return "p " + spaceKey(veluneId) + " " + std::to_string(seq);
}

std::string revocationNote(const std::string& veluneId) { return "r " + spaceKey(veluneId); }

PgPushSignal::PgPushSignal(std::string url, SyncWaits& waits, Store& store)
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

// The note names no device: each wait of the space asks the store whether another device pushed
// above its cursor. This process's own notes find their waits already answered.
void PgPushSignal::heard(const std::string& payload) {
  std::istringstream in(payload);
  std::string kind, key;
  std::int64_t seq = std::numeric_limits<std::int64_t>::max();
  if (!(in >> kind >> key) || (kind == "p" && !(in >> seq))) return;
  auto waiting = waits_.waitingBelow(key, seq);
  if (waiting.empty()) return;
  if (kind == "p") {
    for (const auto& w : waiting)
      if (auto latest = store_.latestSeqOfOthers(w.veluneId, w.deviceId); latest && latest.value() > w.since)
        waits_.settle(w.veluneId, w.deviceId, w.ticket, latest.value());
    return;
  }
  if (kind != "r") return;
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

bool PgPushSignal::pause(int seconds) {
  pollfd stop{stopFd_, POLLIN, 0};
  return ::poll(&stop, 1, seconds * 1000) == 0;
}

void PgPushSignal::listen() {
  int backoff = 1;
  for (;;) {
    PGconn* conn = PQconnectdb(url_.c_str());
    bool listening = false;
    if (PQstatus(conn) == CONNECTION_OK) {
      PGresult* res = PQexec(conn, (std::string("LISTEN ") + kPushChannel).c_str());
      listening = PQresultStatus(res) == PGRES_COMMAND_OK;
      PQclear(res);
    }
    while (listening) {
      backoff = 1;
      // Sleeps until the database speaks or the relay stops: no CPU while nothing happens.
      pollfd fds[2] = {{PQsocket(conn), POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) {
        PQfinish(conn);
        return;
      }
      if (!PQconsumeInput(conn)) break;
      while (PGnotify* note = PQnotifies(conn)) {
        std::string payload = note->extra;
        PQfreemem(note);
        heard(payload);
      }
    }
    PQfinish(conn);
    std::fprintf(stderr, "velune-relay: écoute des envois de la base interrompue, nouvel essai dans %d s\n", backoff);
    if (!pause(backoff)) return;
    backoff = std::min(backoff * 2, 30);
  }
}

}  // namespace velune::relay
