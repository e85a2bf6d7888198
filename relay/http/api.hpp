// The relay's HTTP API as one handler from request to response, free of sockets: routing, method,
// auth and body checks first, then the store. Listeners and sessions only carry bytes to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "http/sync_waits.hpp"
#include "http_server.hpp"
#include "ops/iso_time.hpp"
#include "store/store.hpp"

namespace velune::relay {

struct BodyLimits {
  std::uint64_t snapshot = 32u << 20;  // POST /v1/sync/push
  std::uint64_t media = 16u << 20;     // PUT /v1/media/{id}/{variant}
  std::uint64_t small = 64u << 10;     // every other request
  std::size_t pullPage = 16u << 20;    // envelopes in one pull answer (one snapshot always fits)
};

// How far ahead an invitation may expire: the page's ten minutes, plus five for a device whose clock
// runs ahead of the relay's. Later dates are brought back to this.
inline constexpr Millis kMaxInvitationLife = (10 + 5) * 60 * 1000;

// Devices one revocation may take along with the one named.
inline constexpr std::size_t kMaxAlsoRevoke = 64;

// Key epochs a device may name, and the size of one key bundle (base64url text).
inline constexpr std::int64_t kMaxKeyEpoch = 1'000'000;
inline constexpr std::size_t kMaxBundleBytes = 4096;

class Api {
 public:
  // `waits` holds the devices' long waits; `signal` hears every stored snapshot and revocation (the
  // waits themselves when null). Without waits, a wait is answered at once with what the store holds.
  Api(Store& store, Clock clock, BodyLimits limits, SyncWaits* waits = nullptr, PushSignal* signal = nullptr);

  // Never throws: an unexpected failure is answered 500.
  http::Response handle(http::Request& req);
  // Takes a device's wait for news (GET /v1/sync/wait) to answer later; false for any other request.
  // `address`: the client's, for the per-address cap of waits.
  bool park(http::Request& req, const std::string& address, http::Answer answer);
  // Largest body accepted for a request with this header.
  std::uint64_t bodyLimit(const http::Request::header_type& header) const;
  // Whether the request is a known device's upload to a route of large bodies (push, photo).
  bool takesLargeBody(const http::Request::header_type& header) const;
  // The server's own answers: a body over that limit (413), a transfer coding other than chunked (400),
  // a handler that failed (500).
  http::Response refusal(http::bhttp::status status, const http::Request::header_type& header) const;

 private:
  http::Response route(http::Request& req);
  // The limit of a route that takes large bodies; nullopt for every other request.
  std::optional<std::uint64_t> largeLimit(const http::Request::header_type& header) const;
  // Why the header's bearer token does not name a device in good standing; nullopt when it does.
  std::optional<Refusal> callerRefusal(const http::Request::header_type& header) const;
  http::Response bootstrap(const http::Request& req);
  http::Response pairCreate(const http::Request& req);
  http::Response pairClaim(const http::Request& req);
  http::Response push(const http::Request& req);
  http::Response pull(const http::Request& req, std::string_view query);
  // GET /v1/sync/wait answered at once: news when there is, else nothing new.
  http::Response waitNow(const http::Request& req, std::string_view query);
  http::Response devices(const http::Request& req);
  // With `rotate`, the revocation carries the space's next key epoch and its bundles (/v1/keys/rotate).
  http::Response revoke(const http::Request& req, bool rotate);
  http::Response keys(const http::Request& req);
  http::Response label(const http::Request& req);
  http::Response media(const http::Request& req, std::string_view rest);
  // GET /readyz: 200 while the store answers, 503 while it cannot be reached.
  http::Response readiness(unsigned version);
  // Whether the store is out of reach now; the log tells each change once.
  bool probeStore();

  Store& store_;
  Clock clock_;
  BodyLimits limits_;
  SyncWaits* waits_;
  PushSignal* signal_;
  // Whether the last readiness probe found the store out of reach: the log tells each change once.
  std::atomic<bool> storeDown_ = false;
};

}  // namespace velune::relay
