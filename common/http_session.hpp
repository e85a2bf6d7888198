// One HTTP/1.1 server over any stream type, used by the host (plain TCP) and the relay (TLS): the
// listener accepts, each session reads a header, applies the route's body limit and the deadlines,
// hands the request to the handler and writes the answer. A transport policy supplies the stream and
// how it opens and closes:
//
//   struct Transport {
//     using Stream = ...;                                   // beast::tcp_stream at its lowest layer
//     Stream open(tcp::socket socket);
//     template <class F> void handshake(Stream&, F done);   // done(error_code)
//     template <class F> void shutdown(Stream&, F done);    // done(), the stream may then be closed
//   };
#pragma once

#include <utility>  // before Asio under C++20 with Boost 1.74

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http_server.hpp"

namespace velune::http {

namespace detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

template <class Transport>
class Session;

// After a failed accept (out of descriptors, most often) the listener waits this long instead of
// spinning on the same failure.
inline constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// Answers up to this size are written under the deadline already running.
inline constexpr std::size_t kSmallAnswer = 64 * 1024;

template <class Transport>
struct ServerState : std::enable_shared_from_this<ServerState<Transport>> {
  Transport transport;
  Handler handler;
  ServerOptions options;
  // The listener's loop; with loopPerThread, also the first worker's.
  asio::io_context ioc;
  // With loopPerThread, the other workers' loops.
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::size_t nextLoop = 0;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer acceptRetry{ioc};
  std::vector<std::thread> workers;
  // Guards sessions, held, pending, closed and the changes of paused. No session may be released
  // while it is held: a session's destructor takes it.
  std::mutex sessionsMu;
  std::unordered_map<Session<Transport>*, std::weak_ptr<Session<Transport>>> sessions;
  // Open connections per client address, while maxConnectionsPerAddress is set.
  std::unordered_map<std::string, std::size_t> perAddress;
  // Sessions holding an answer open (Hold): they are listed but left out of maxConnections, which
  // protects the room for requests.
  std::size_t held = 0;
  // Sessions evicted to make room: closing, they serve nothing more and have left both counts.
  std::size_t evicted = 0;
  bool closed = false;
  // At the limit with nobody to make room, the newest connection waits here, unread, and accepting
  // pauses until a session ends or starts waiting.
  std::shared_ptr<Session<Transport>> pending;
  std::atomic<bool> paused = false;
  // Sessions parked on a long wait: listed in `sessions` (so close() reaches them) but not counted
  // against maxConnections, and taken out of their address's count.
  std::size_t parked = 0;
  // Parked sessions whose answer has come while no slot could be made for it: each gets one, in
  // turn, as soon as room appears. Held here, since nothing else holds them any more.
  std::deque<std::shared_ptr<Session<Transport>>> unparking;
  std::atomic<bool> unparkQueued = false;
  // Stopping: nothing more is accepted and no connection reads another request after its answer.
  std::atomic<bool> draining = false;
  // Requests read (their header at least) and not yet answered. Only a stop waits on `landed`, so
  // only then does the last answer take flightMu to wake it.
  std::atomic<std::size_t> inFlight = 0;
  std::mutex flightMu;
  std::condition_variable landed;
  void landOne() {
    if (--inFlight == 0 && draining) {
      std::lock_guard lock(flightMu);
      landed.notify_all();
    }
  }
  // Whether sessions learn their client's address: for the per-address count or the park hook.
  bool addresses() const { return options.maxConnectionsPerAddress > 0 || options.park; }

  template <class... Args>
  explicit ServerState(int concurrencyHint, Args&&... transportArgs)
      : transport(std::forward<Args>(transportArgs)...), ioc(concurrencyHint) {}

  void accept();
  void onAccept(beast::error_code ec, tcp::socket socket);
  // Serves a new connection, making room at the limit; without room it waits as `pending`.
  void admitSession(std::shared_ptr<Session<Transport>> session);
  // The connection that has waited longest for its next request, of one client address when given;
  // under sessionsMu.
  std::shared_ptr<Session<Transport>> longestWaiting(const std::string* address = nullptr);
  // Called when a session ends, starts waiting for a request or starts holding its answer: a
  // pending connection may get its room, and accepting goes on if it had paused.
  void resume();
  // Sessions that count against maxConnections; under sessionsMu.
  std::size_t counted() const { return sessions.size() - held - parked - evicted; }
  // Whether a slot can be had for the session, free or made by eviction; under sessionsMu.
  bool roomFor(Session<Transport>& session);
  // Takes the session out of both counts and has it closed; under sessionsMu. The caller posts the
  // close with Session::evict once the lock is released.
  void markEvicted(Session<Transport>& session);
};

// Where a session stands in the server's counts. Counted and Held sessions count against their
// address's share; only Counted ones against maxConnections.
enum class Place { Counted, Held, Parked, Evicted };

template <class Transport>
class Session : public std::enable_shared_from_this<Session<Transport>> {
  using State = ServerState<Transport>;
  friend State;  // retries a queued answer (retryAnswer)

 public:
  // `address`: the client's address, empty when unknown; `perAddress`: whether it is counted in the
  // server's perAddress count.
  Session(tcp::socket socket, std::shared_ptr<State> server, std::string address, bool perAddress)
      : stream_(server->transport.open(std::move(socket))),
        address_(std::move(address)),
        perAddress_(perAddress && !address_.empty()),
        beatTimer_(stream_.get_executor()),
        server_(std::move(server)) {
    if (server_->options.counts) ++server_->options.counts->open;
  }

  void run() {
    // An answer is written whole at once: waiting to fill a segment only delays its last bytes.
    beast::error_code ignored;
    lowest().socket().set_option(tcp::no_delay(true), ignored);
    expireAfter(server_->options.headerTimeout);
    // A handshake that stalls holds a slot like an idle connection does, and makes room the same way.
    waitingSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
    server_->resume();
    server_->transport.handshake(stream_, [self = this->shared_from_this()](beast::error_code ec) {
      if (ec) return self->fail();
      self->readHeader();
    });
  }

  // Called by Server::close once no worker runs.
  void abort() {
    beatTimer_.cancel();
    beast::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().close();
  }

  ~Session() {
    if (server_->options.counts) --server_->options.counts->open;
    land();
    {
      std::lock_guard lock(server_->sessionsMu);
      server_->sessions.erase(this);
      leave(place_);
    }
    server_->resume();
  }

  // Moves the session to another place in the counts; under the server's sessionsMu. An evicted
  // session stays evicted.
  void moveTo(Place to) {
    if (place_ == to || place_ == Place::Evicted) return;
    leave(place_);
    enter(to);
    place_ = to;
  }
  Place place() const { return place_; }

  // Since when this connection waits for a request; nullopt while it handshakes, reads a request or
  // answers. Read under the server's sessionsMu.
  std::optional<std::int64_t> waitingSince() const {
    auto since = waitingSince_.load();
    return since < 0 ? std::nullopt : std::optional<std::int64_t>(since);
  }

  auto executor() { return stream_.get_executor(); }
  const std::string& address() const { return address_; }

  // Closes a connection marked evicted (ServerState::markEvicted), to make room for another.
  void evict() {
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->fail(); });
  }
  void stopWaiting() { waitingSince_ = -1; }

  // The server stops: a connection idle between requests closes now, one whose next request has
  // begun to arrive counts as in flight and is answered. The stop counts this session in flight until
  // the decision is made (stopAccepting adds one per session), so it cannot end before it.
  void drainIdle() {
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
      self->decideDrain();
      self->server_->landOne();
    });
  }

 private:
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

  // The stream's deadline, kept alongside so an answer can tell whether a sooner one already runs.
  void expireAfter(std::chrono::steady_clock::duration d) {
    deadline_ = std::chrono::steady_clock::now() + d;
    lowest().expires_after(d);
  }
  void expireNever() {
    deadline_ = std::chrono::steady_clock::time_point::max();
    lowest().expires_never();
  }

  static bool countsAddress(Place p) { return p == Place::Counted || p == Place::Held; }
  std::size_t* counter(Place p) {
    switch (p) {
      case Place::Held:
        return &server_->held;
      case Place::Parked:
        return &server_->parked;
      case Place::Evicted:
        return &server_->evicted;
      default:
        return nullptr;
    }
  }
  // Under the server's sessionsMu.
  void leave(Place p) {
    if (auto* n = counter(p)) --*n;
    if (perAddress_ && countsAddress(p))
      if (auto it = server_->perAddress.find(address_); it != server_->perAddress.end() && --it->second == 0)
        server_->perAddress.erase(it);
  }
  void enter(Place p) {
    if (auto* n = counter(p)) ++*n;
    if (perAddress_ && countsAddress(p)) ++server_->perAddress[address_];
  }

  void takeOff() {
    if (flying_) return;
    flying_ = true;
    ++server_->inFlight;
  }
  void land() {
    if (!flying_) return;
    flying_ = false;
    server_->landOne();
  }

  void decideDrain() {
    if (!readingHeader_) return;
    // Its read ends one way or the other before the stop does.
    takeOff();
    beast::error_code ec;
    if (buffer_.size() > 0 || lowest().socket().available(ec) > 0) return;
    // Nothing seen yet, but a read the loop has already finished (its bytes taken from the socket,
    // its handler queued behind this one) still brings its request: cancelling leaves it alone, and
    // ends a read still waiting with an error that closes the connection.
    lowest().cancel();
  }

  void readHeader() {
    if (server_->draining) return fail();
    readingHeader_ = true;
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    // The parser checks a Content-Length against its body limit as soon as the header ends, before
    // the route's own limit is known: lift it here, the route's limit is applied once the header is read.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    expireAfter(server_->options.headerTimeout);
    waitingSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
    server_->resume();
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->fail();
                               self->onHeader();
                             });
  }

  void onHeader() {
    waitingSince_ = -1;
    readingHeader_ = false;
    takeOff();
    const auto& header = parser_->get().base();
    const auto& options = server_->options;
    // Only plain chunked framing is read: any other coding list is a way to make two parsers disagree
    // on where a request ends.
    if (auto te = header.find(bhttp::field::transfer_encoding); te != header.end() && te->value() != "chunked")
      return refuse(bhttp::status::bad_request);
    std::uint64_t limit = options.bodyLimit ? options.bodyLimit(header) : 1024 * 1024;
    parser_->body_limit(limit);
    if (auto len = parser_->content_length(); len && *len > limit) return refuse(bhttp::status::payload_too_large);
    // No body to wait for: the header's deadline stays, no timer is set again.
    if (parser_->is_done()) return onBody();
    const auto bodyTimeout = options.bodyTimeoutFor ? options.bodyTimeoutFor(header) : options.bodyTimeout;
    if (bodyTimeout.count() > 0)
      expireAfter(bodyTimeout);
    else
      expireNever();
    bhttp::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == bhttp::error::body_limit) return self->refuse(bhttp::status::payload_too_large);
      if (ec) return self->fail();
      self->onBody();
    });
  }

  void onBody() {
    Request req = parser_->release();
    // Kept apart: the handler may move out of the request.
    const unsigned version = req.version();
    const bool keepAlive = req.keep_alive(), head = req.method() == bhttp::verb::head;
    if (server_->options.park && tryPark(req, version, keepAlive, head)) return;
    Response res;
    try {
      res = server_->handler(req);
    } catch (...) {
      // One request's failure is answered to that request alone; the process and the other
      // connections go on.
      Request::header_type header;
      header.version(version);
      res = refusal(bhttp::status::internal_server_error, header);
    }
    res.version(version);
    res.keep_alive(keepAlive && res.keep_alive());
    send(std::move(res), head);
  }

  // Offers the request to the park hook; true when it took it. Only a request the hook holds, not
  // one it answered at once, leaves the counts, and only until its answer comes.
  bool tryPark(Request& req, unsigned version, bool keepAlive, bool head) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Answer answer = [self = this->shared_from_this(), version, keepAlive, head, answered](Response res) {
      answered->store(true);
      asio::post(self->executor(), [self, res = std::move(res), version, keepAlive, head]() mutable {
        res.version(version);
        res.keep_alive(keepAlive && res.keep_alive());
        self->later_ = std::move(res);
        self->laterHead_ = head;
        self->retryAnswer();
      });
    };
    bool taken = false;
    try {
      taken = server_->options.park(req, address_, std::move(answer));
    } catch (...) {
    }
    // Posted answers run on this session's executor, after this call: parking now is never late.
    if (taken && !answered->load()) park();
    return taken;
  }

  // A parked connection reads and writes nothing, so no deadline can run out; it holds no slot.
  void park() {
    {
      std::lock_guard lock(server_->sessionsMu);
      moveTo(Place::Parked);
    }
    // What the request left behind is not needed while it waits.
    parser_.reset();
    if (buffer_.size() == 0) buffer_.shrink_to_fit();
    server_->resume();
  }

  // Writes the answer of a parked request once it has a slot back; without one, the session queues
  // in the server's `unparking` and is called again when room appears.
  void retryAnswer() {
    if (!later_ || !unpark()) return;
    // No deadline ran while it waited: the answer gets the write's own.
    if (server_->options.writeTimeout.count() > 0) expireAfter(server_->options.writeTimeout);
    Response res = std::move(*later_);
    later_.reset();
    send(std::move(res), laterHead_);
  }

  // Takes a slot back to answer, making room like a new connection does; false when every slot (of
  // the server or of this address) serves a request, and the session is queued, or when it was evicted.
  bool unpark() {
    std::shared_ptr<Session> byAddress, byServer;  // released outside the lock
    {
      std::lock_guard lock(server_->sessionsMu);
      if (place_ != Place::Parked) return place_ != Place::Evicted;
      const auto& options = server_->options;
      auto queue = [&] {
        server_->unparking.push_back(this->shared_from_this());
        server_->unparkQueued = true;
        return false;
      };
      if (perAddress_ && options.maxConnectionsPerAddress > 0) {
        auto it = server_->perAddress.find(address_);
        if (it != server_->perAddress.end() && it->second >= options.maxConnectionsPerAddress) {
          byAddress = server_->longestWaiting(&address_);
          if (!byAddress) return queue();
        }
      }
      // A session evicted for the address also frees a slot of the server.
      if (!byAddress && options.maxConnections > 0 && server_->counted() >= options.maxConnections) {
        byServer = server_->longestWaiting();
        if (!byServer) return queue();
      }
      for (auto* victim : {byAddress.get(), byServer.get()})
        if (victim) server_->markEvicted(*victim);
      moveTo(Place::Counted);
    }
    for (auto* victim : {byAddress.get(), byServer.get()})
      if (victim) victim->evict();
    return true;
  }

  Response refusal(bhttp::status status, const Request::header_type& header) {
    if (server_->options.refuse) return server_->options.refuse(status, header);
    return makeResponse(header.version(), status, "text/plain; charset=utf-8",
                        std::to_string(static_cast<unsigned>(status)) + "\n");
  }

  // Answers before the body is read, then closes: the rest of the request is never looked at.
  void refuse(bhttp::status status) {
    Response res = refusal(status, parser_->get().base());
    res.keep_alive(false);
    send(std::move(res), false);
  }

  void send(Response res, bool headOnly) {
    if (res.body().hold() && !headOnly) return sendHeld(std::move(res));
    // A client that stops reading stalls here: at the limit it makes room like an idle connection.
    waitingSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
    // A small answer goes out under the deadline already running (the header's or the body's) when
    // that one ends first: it only stalls once a client has stopped reading, and then that deadline
    // ends it. Setting a timer for every answer would cost more than the page's whole request.
    const auto write = server_->options.writeTimeout;
    if (write.count() == 0)
      expireNever();
    else if (res.body().size() > kSmallAnswer || std::chrono::steady_clock::now() + write < deadline_)
      expireAfter(write);
    if (server_->draining) res.keep_alive(false);
    bool close = !res.keep_alive();
    if (headOnly) {
      // HEAD: same header (length included) and no body.
      auto head = std::make_shared<bhttp::response<bhttp::empty_body>>(std::move(res.base()));
      if (!head->has_content_length() && res.body().size() > 0) head->content_length(res.body().size());
      bhttp::async_write(stream_, *head,
                         [self = this->shared_from_this(), head, close](beast::error_code ec, std::size_t) {
                           self->onWrite(ec, close);
                         });
      return;
    }
    auto msg = std::make_shared<Response>(std::move(res));
    bhttp::async_write(stream_, *msg, [self = this->shared_from_this(), msg, close](beast::error_code ec, std::size_t) {
      self->onWrite(ec, close);
    });
  }

  // The first bytes go out under the deadline already running; after them nothing but the client
  // ends the connection: it is not idle, and no deadline applies.
  void sendHeld(Response res) {
    res.keep_alive(false);
    auto msg = std::make_shared<Response>(std::move(res));
    bhttp::async_write(stream_, *msg, [self = this->shared_from_this(), msg](beast::error_code ec, std::size_t) {
      if (ec) return self->fail();
      self->holdOpen(msg->body().hold());
    });
  }

  void holdOpen(std::shared_ptr<const Hold> hold) {
    // A held answer has no end of its own: once its first bytes are out, it no longer holds up a stop.
    land();
    hold_ = std::move(hold);
    {
      std::lock_guard lock(server_->sessionsMu);
      moveTo(Place::Held);
    }
    server_->resume();
    expireNever();
    // The client sends nothing more on a held answer: whatever the read ends with (its close, most
    // often) ends the answer.
    stream_.async_read_some(asio::buffer(sink_),
                            [self = this->shared_from_this()](beast::error_code, std::size_t) { self->endHold(); });
    beatLater();
  }

  void beatLater() {
    beatTimer_.expires_after(hold_->every);
    beatTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
      if (ec) return;
      asio::async_write(self->stream_, asio::buffer(self->hold_->beat), [self](beast::error_code ec, std::size_t) {
        if (ec) return self->endHold();
        self->beatLater();
      });
    });
  }

  void endHold() {
    beatTimer_.cancel();
    fail();
  }

  void onWrite(beast::error_code ec, bool close) {
    waitingSince_ = -1;
    land();
    if (ec) return fail();
    if (!close && !server_->draining) return readHeader();
    // A peer that never completes the closing exchange is cut off by this deadline.
    expireAfter(std::chrono::seconds(5));
    server_->transport.shutdown(stream_, [self = this->shared_from_this()] { self->fail(); });
  }

  // Every error ends this connection only: aborted and closed streams, handshake failures and resets
  // are one client's business and never concern the others.
  void fail() {
    beast::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().socket().close(ignored);
  }

  typename Transport::Stream stream_;
  const std::string address_;
  const bool perAddress_;
  asio::steady_timer beatTimer_;
  std::shared_ptr<const Hold> hold_;
  char sink_[64];
  // On the session's executor: whether it waits for a request's header, and whether it has a request
  // read and not yet answered (counted in the server's inFlight).
  bool readingHeader_ = false;
  bool flying_ = false;
  std::atomic<std::int64_t> waitingSince_{-1};
  Place place_ = Place::Counted;  // under the server's sessionsMu
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  // A parked request's answer, while it waits for a slot.
  std::optional<Response> later_;
  bool laterHead_ = false;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<State> server_;
};

template <class Transport>
void ServerState<Transport>::accept() {
  {
    std::lock_guard lock(sessionsMu);
    if (closed || pending) return;
  }
  auto done = [self = this->shared_from_this()](beast::error_code ec, tcp::socket socket) {
    self->onAccept(ec, std::move(socket));
  };
  if (!options.loopPerThread) return acceptor.async_accept(asio::make_strand(ioc), std::move(done));
  std::size_t at = nextLoop++ % (loops.size() + 1);
  acceptor.async_accept(at == 0 ? ioc : *loops[at - 1], std::move(done));
}

template <class Transport>
void ServerState<Transport>::onAccept(beast::error_code ec, tcp::socket socket) {
  if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
  if (draining) {
    beast::error_code ignored;
    socket.close(ignored);
    return;
  }
  if (ec) {
    acceptRetry.expires_after(kAcceptPause);
    acceptRetry.async_wait([self = this->shared_from_this()](beast::error_code waited) {
      if (!waited) self->accept();
    });
    return;
  }
  if (options.admit && !options.admit(socket)) {
    beast::error_code ignored;
    socket.close(ignored);
    return accept();
  }
  std::string address;
  if (addresses()) {
    beast::error_code ec2;
    auto remote = socket.remote_endpoint(ec2);
    if (!ec2) address = remote.address().to_string();
  }
  // At its share, an address makes room among its own waiting connections, or is turned away.
  if (options.maxConnectionsPerAddress > 0) {
    std::shared_ptr<Session<Transport>> evicted;  // released outside the lock
    bool full = true;
    if (!address.empty()) {
      std::lock_guard lock(sessionsMu);
      if (perAddress[address] >= options.maxConnectionsPerAddress)
        if ((evicted = longestWaiting(&address))) markEvicted(*evicted);
      auto& open = perAddress[address];
      full = open >= options.maxConnectionsPerAddress;
      if (!full) ++open;  // given back by the session's destructor
    }
    if (evicted) evicted->evict();
    evicted.reset();
    if (full) {
      beast::error_code ignored;
      socket.close(ignored);
      return accept();
    }
  }
  admitSession(std::make_shared<Session<Transport>>(std::move(socket), this->shared_from_this(), std::move(address),
                                                    options.maxConnectionsPerAddress > 0));
}

template <class Transport>
std::shared_ptr<Session<Transport>> ServerState<Transport>::longestWaiting(const std::string* address) {
  // A session listed here is alive or blocked at the top of its destructor: its members can be read.
  std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
  const std::weak_ptr<Session<Transport>>* longest = nullptr;
  for (auto& [listed, weak] : sessions) {
    if (listed->place() != Place::Counted || (address && listed->address() != *address)) continue;
    auto since = listed->waitingSince();
    if (since && *since < oldest) {
      oldest = *since;
      longest = &weak;
    }
  }
  return longest ? longest->lock() : nullptr;
}

template <class Transport>
void ServerState<Transport>::markEvicted(Session<Transport>& session) {
  if (options.counts) ++options.counts->evictions;
  session.stopWaiting();
  session.moveTo(Place::Evicted);
}

template <class Transport>
void ServerState<Transport>::admitSession(std::shared_ptr<Session<Transport>> session) {
  std::shared_ptr<Session<Transport>> evicted;
  {
    std::lock_guard lock(sessionsMu);
    if (closed) return;
    if (options.maxConnections > 0 && counted() >= options.maxConnections) {
      evicted = longestWaiting();
      if (!evicted) {
        pending = std::move(session);
        paused = true;
        return;
      }
      markEvicted(*evicted);
    }
    sessions.emplace(session.get(), session);
  }
  // Released outside the lock: the last reference runs the session's destructor, which takes it.
  if (evicted) evicted->evict();
  evicted.reset();
  if (options.loopPerThread)
    asio::post(session->executor(), [session] { session->run(); });
  else
    session->run();
  accept();
}

template <class Transport>
bool ServerState<Transport>::roomFor(Session<Transport>& session) {
  if (options.maxConnectionsPerAddress > 0 && !session.address().empty()) {
    auto it = perAddress.find(session.address());
    if (it != perAddress.end() && it->second >= options.maxConnectionsPerAddress)
      return longestWaiting(&session.address()) != nullptr;
  }
  return options.maxConnections == 0 || counted() < options.maxConnections || longestWaiting() != nullptr;
}

template <class Transport>
void ServerState<Transport>::resume() {
  if (unparkQueued.load()) {
    std::vector<std::shared_ptr<Session<Transport>>> retry;  // released outside the lock
    {
      std::lock_guard lock(sessionsMu);
      for (auto it = unparking.begin(); it != unparking.end();) {
        if (closed || !roomFor(**it)) {
          ++it;
          continue;
        }
        retry.push_back(std::move(*it));
        it = unparking.erase(it);
      }
      unparkQueued = !unparking.empty();
    }
    for (auto& session : retry) asio::post(session->executor(), [session] { session->retryAnswer(); });
  }
  if (!paused.load()) return;
  std::shared_ptr<Session<Transport>> next, waiting;  // released outside the lock
  {
    std::lock_guard lock(sessionsMu);
    if (!paused || closed) return;
    if (pending) {
      bool room = counted() < options.maxConnections;
      if (!room) waiting = longestWaiting();
      if (!room && !waiting) return;
      next = std::move(pending);
    }
    paused = false;
  }
  asio::post(ioc, [self = this->shared_from_this(), next = std::move(next)]() mutable {
    if (next) return self->admitSession(std::move(next));
    self->accept();
  });
}

}  // namespace detail

// The server over one transport; see Server in http_server.hpp for the contract of each call.
template <class Transport>
class BasicServer {
  using State = detail::ServerState<Transport>;

 public:
  template <class... Args>
  BasicServer(Handler handler, ServerOptions options, Args&&... transportArgs)
      : state_(std::make_shared<State>(options.loopPerThread ? 1 : BOOST_ASIO_CONCURRENCY_HINT_DEFAULT,
                                       std::forward<Args>(transportArgs)...)) {
    state_->handler = std::move(handler);
    state_->options = std::move(options);
  }
  ~BasicServer() { close(); }
  BasicServer(const BasicServer&) = delete;
  BasicServer& operator=(const BasicServer&) = delete;

  Transport& transport() { return state_->transport; }

  boost::system::error_code listen(const std::string& address, unsigned short port) {
    namespace asio = boost::asio;
    boost::system::error_code ec;
    auto ip = asio::ip::make_address(address, ec);
    if (ec) return ec;
    asio::ip::tcp::endpoint endpoint(ip, port);
    auto& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (ec) return ec;
    if (state_->options.prepareListener) ec = state_->options.prepareListener(acceptor);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      boost::system::error_code ignored;
      acceptor.close(ignored);
    }
    return ec;
  }

  unsigned short port() const {
    boost::system::error_code ec;
    auto ep = state_->acceptor.local_endpoint(ec);
    return ec ? 0 : ep.port();
  }

  void start() {
    unsigned n = state_->options.threads > 0 ? state_->options.threads : 1;
    if (state_->options.loopPerThread) {
      // Made before any worker runs: the listener reads the list from its own thread.
      for (unsigned i = 1; i < n; ++i) state_->loops.push_back(std::make_unique<boost::asio::io_context>(1));
      state_->accept();
      state_->workers.emplace_back([state = state_] { state->ioc.run(); });
      for (auto& loop : state_->loops) {
        auto work = boost::asio::make_work_guard(*loop);
        state_->workers.emplace_back([state = state_, loop = loop.get(), work = std::move(work)] { loop->run(); });
      }
      return;
    }
    state_->accept();
    for (unsigned i = 0; i < n; ++i) state_->workers.emplace_back([state = state_] { state->ioc.run(); });
  }

  void stopAccepting() {
    if (state_->draining.exchange(true)) return;
    boost::asio::post(state_->ioc, [state = state_] {
      boost::system::error_code ignored;
      state->acceptor.close(ignored);
      state->acceptRetry.cancel();
    });
    std::vector<std::shared_ptr<detail::Session<Transport>>> open;
    {
      std::lock_guard lock(state_->sessionsMu);
      for (auto& [_, weak] : state_->sessions)
        if (auto s = weak.lock()) open.push_back(std::move(s));
    }
    state_->inFlight += open.size();
    for (auto& s : open) s->drainIdle();
    open.clear();
  }

  bool waitIdle(std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(state_->flightMu);
    return state_->landed.wait_for(lock, limit, [this] { return state_->inFlight == 0; });
  }

  void close() {
    {
      std::lock_guard lock(state_->sessionsMu);
      if (state_->closed) return;
      state_->closed = true;
    }
    state_->ioc.stop();
    for (auto& loop : state_->loops) loop->stop();
    for (auto& t : state_->workers)
      if (t.joinable()) t.join();
    state_->workers.clear();
    // No worker runs any more: sockets can be closed from here without a strand.
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
    state_->acceptRetry.cancel();
    std::vector<std::shared_ptr<detail::Session<Transport>>> open;
    {
      std::lock_guard lock(state_->sessionsMu);
      for (auto& [_, weak] : state_->sessions)
        if (auto s = weak.lock()) open.push_back(std::move(s));
      if (state_->pending) open.push_back(std::move(state_->pending));
      for (auto& s : state_->unparking) open.push_back(std::move(s));
      state_->unparking.clear();
    }
    for (auto& s : open) s->abort();
    open.clear();
    // Let the cancelled operations complete so every session is released.
    state_->ioc.restart();
    state_->ioc.poll();
    for (auto& loop : state_->loops) {
      loop->restart();
      loop->poll();
    }
  }

 private:
  std::shared_ptr<State> state_;
};

// Plain TCP: nothing to open; closing sends FIN once the answer is written.
struct PlainTransport {
  using Stream = boost::beast::tcp_stream;
  Stream open(boost::asio::ip::tcp::socket socket) { return Stream(std::move(socket)); }
  template <class F>
  void handshake(Stream&, F done) {
    done(boost::beast::error_code{});
  }
  template <class F>
  void shutdown(Stream& stream, F done) {
    boost::beast::error_code ignored;
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    done();
  }
};

}  // namespace velune::http
