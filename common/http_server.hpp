// HTTP/1.1 server on Boost.Beast: the listener accepts, sessions only do I/O, and one handler
// (a plain function from request to response, free of sockets) decides every answer.
#pragma once

#include <utility>  // before Asio under C++20 with Boost 1.74

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "payload_body.hpp"

namespace velune::http {

namespace bhttp = boost::beast::http;
using Request = bhttp::request<bhttp::string_body>;
using Response = bhttp::response<PayloadBody>;
using Handler = std::function<Response(Request&)>;
// Answers a request taken by ServerOptions::park; safe from any thread. Called once: later calls are
// ignored by the caller's own bookkeeping, not here.
using Answer = std::function<void(Response)>;

struct ServerOptions {
  // Time allowed to receive a request's header, idle waits between requests included.
  std::chrono::steady_clock::duration headerTimeout = std::chrono::seconds(8);
  // Time allowed to receive a body once the header is in; zero means no limit.
  std::chrono::steady_clock::duration bodyTimeout = std::chrono::steady_clock::duration::zero();
  // When set, the body's time for a given header instead (zero: no limit).
  std::function<std::chrono::steady_clock::duration(const Request::header_type&)> bodyTimeoutFor;
  // Time allowed to write one answer; zero means no limit.
  std::chrono::steady_clock::duration writeTimeout = std::chrono::steady_clock::duration::zero();
  // Largest body accepted for a given header.
  std::function<std::uint64_t(const Request::header_type&)> bodyLimit;
  // The server's own answers: 413 for a body over the limit and 400 for a transfer coding other than
  // chunked (the connection is closed after both), 500 when the handler throws.
  std::function<Response(bhttp::status, const Request::header_type&)> refuse;
  // Connections served at once; zero means no limit. A connection beyond it closes the one that has
  // waited longest for its next request, its handshake or its client to read an answer; when none is
  // waiting, it waits unserved and later ones wait in the listen queue until one ends (so at most one
  // more than the limit is open).
  std::size_t maxConnections = 0;
  // Connections open at once from one client address; zero means no limit. At it, a new connection
  // from that address closes the one of the same address that has waited longest for its next request,
  // or is closed at once when none waits: one address cannot take every slot.
  std::size_t maxConnectionsPerAddress = 0;
  // Asked of every request before the handler, with the client's address; true means it took the
  // request and answers it, at once or later (a long wait). Only while it waits does the connection
  // count against neither connection limit, so the caller must bound how many requests it holds.
  // Its answer takes a slot back, making room like a new connection; when none can be made, it waits
  // for one. Every answer is then written under writeTimeout.
  std::function<bool(Request&, const std::string&, Answer)> park;
  // Asked of every accepted connection before a byte is read; false closes it at once.
  std::function<bool(const boost::asio::ip::tcp::socket&)> admit;
  // Worker threads running the connections.
  unsigned threads = 2;
  // Each worker runs a loop of its own and accepted connections are dealt to them in turn: no
  // hand-offs between workers, but a handler that blocks holds up every connection of its loop.
  // Off, the workers share one loop and any of them takes the next ready connection.
  bool loopPerThread = false;
  // Socket options set on the listener before it binds (SO_REUSEADDR on POSIX, SO_EXCLUSIVEADDRUSE
  // on Windows); a failure means nothing listens.
  std::function<boost::system::error_code(boost::asio::ip::tcp::acceptor&)> prepareListener;
  // When set, kept by the server for an operator's metrics.
  struct Counts {
    std::atomic<std::int64_t> open{0};        // connections open now
    std::atomic<std::uint64_t> evictions{0};  // connections closed to make room for another
  };
  std::shared_ptr<Counts> counts;
};

// Plain HTTP; the relay's TLS server is the same session template over another transport
// (http_session.hpp).
class Server {
 public:
  Server(Handler handler, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; an error means nothing is listening.
  boost::system::error_code listen(const std::string& address, unsigned short port);
  unsigned short port() const;
  // Serves on the worker threads; returns at once.
  void start();
  // The first step of a graceful stop: closes the listener, and every connection once it has answered
  // the request it was reading or serving (idle ones at once).
  void stopAccepting();
  // Waits, up to `limit`, until every request read is answered; false when some still were.
  bool waitIdle(std::chrono::steady_clock::duration limit);
  // Closes the listener and every open connection at once (no draining), then joins the workers.
  void close();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A response carrying the given status, type and body, with its length set.
Response makeResponse(unsigned version, bhttp::status status, std::string contentType, std::string body);

}  // namespace velune::http
