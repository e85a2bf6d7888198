#include "pg_push_signal.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace velune::relay {
namespace {

constexpr const char* kChannel = "velune_push";

// "seq veluneId deviceId": ids are safe identifiers, without spaces.
std::string payloadOf(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) {
  return std::to_string(seq) + " " + veluneId + " " + deviceId;
}

}  // namespace

PgPushSignal::PgPushSignal(std::string url, SyncWaits& waits)
    : url_(std::move(url)), waits_(waits), stopFd_(::eventfd(0, EFD_CLOEXEC)), listener_([this] { listen(); }) {}

PgPushSignal::~PgPushSignal() {
  std::uint64_t one = 1;
  if (::write(stopFd_, &one, sizeof one) < 0) std::fprintf(stderr, "velune-relay: arrêt de l'écoute impossible\n");
  listener_.join();
  ::close(stopFd_);
  if (notifier_) PQfinish(notifier_);
}

void PgPushSignal::pushed(const std::string& veluneId, const std::string& deviceId, std::int64_t seq) {
  // This process's waits hear it at once; the others through the database.
  waits_.pushed(veluneId, deviceId, seq);
  std::string payload = payloadOf(veluneId, deviceId, seq);
  const char* values[] = {kChannel, payload.c_str()};
  std::lock_guard lock(notifyMu_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!notifier_ || PQstatus(notifier_) != CONNECTION_OK) {
      if (notifier_) PQfinish(notifier_);
      notifier_ = PQconnectdb(url_.c_str());
    }
    PGresult* res = PQexecParams(notifier_, "SELECT pg_notify($1, $2)", 2, nullptr, values, nullptr, nullptr, 0);
    bool ok = PQresultStatus(res) == PGRES_TUPLES_OK;
    PQclear(res);
    if (ok) return;
  }
  // The other relays' waits end with « rien de neuf » and their next wait reads the store.
  std::fprintf(stderr, "velune-relay: annonce d'un envoi à la base impossible\n");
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
      PGresult* res = PQexec(conn, "LISTEN velune_push");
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
        std::istringstream in(note->extra);
        std::int64_t seq = 0;
        std::string veluneId, deviceId;
        if (in >> seq >> veluneId >> deviceId) waits_.pushed(veluneId, deviceId, seq);
        PQfreemem(note);
      }
    }
    PQfinish(conn);
    std::fprintf(stderr, "velune-relay: écoute des envois de la base interrompue, nouvel essai dans %d s\n", backoff);
    if (!pause(backoff)) return;
    backoff = std::min(backoff * 2, 30);
  }
}

}  // namespace velune::relay
