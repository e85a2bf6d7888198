/*
 * Serves HTTP over TLS 1.2 or newer on worker threads that share one io_context. The calls go in
 * order: create() loads certificate and key, listen() opens the port, start() queues the first
 * accept and launches the workers, close() stops and drains them. An accepted socket becomes a
 * TlsSession, which loops through readHeader, onHeader, onBody, send and onWrite until one side
 * wants to close or an error ends it. Pending handlers own their session and the session owns
 * Impl, so neither can vanish under an operation in flight.
 */
#include "tls_server.hpp"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velune::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace bhttp = http::bhttp;
using tcp = asio::ip::tcp;

class TlsSession;

struct TlsServer::Impl : std::enable_shared_from_this<TlsServer::Impl> {
  http::Handler handler;
  http::ServerOptions options;
  asio::io_context ioc;
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{ioc};
  std::vector<std::thread> workers;
  std::mutex sessionsMu;  // guards sessions and closed
  // Weak, so the registry never keeps a finished connection alive; ~TlsSession removes the entry
  // by address.
  std::unordered_map<TlsSession*, std::weak_ptr<TlsSession>> sessions;
  bool closed = false;

  void accept();
};

// One connection: handshake, then the same read-handle-write loop as the plain server.
class TlsSession : public std::enable_shared_from_this<TlsSession> {
 public:
  // Members are initialised in declaration order: stream_ reads server->tls before server_ takes
  // the pointer. Declaring server_ first would read a moved-from pointer.
  TlsSession(tcp::socket socket, std::shared_ptr<TlsServer::Impl> server)
      : stream_(std::move(socket), server->tls), server_(std::move(server)) {}

  // Kept out of the constructor because shared_from_this() needs a shared_ptr that already owns
  // the session.
  void run() {
    lowest().expires_after(server_->options.headerTimeout);
    stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->fail();
      self->readHeader();
    });
  }

  // Called by TlsServer::close once no worker runs.
  void abort() {
    beast::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    // Cancels whatever operation is pending; its handler runs later, when TlsServer::close polls
    // the context.
    lowest().close();
  }

  // Takes sessionsMu, so the last reference to a session must never be dropped by code that holds
  // this mutex: it would deadlock on itself.
  ~TlsSession() {
    std::lock_guard lock(server_->sessionsMu);
    server_->sessions.erase(this);
  }

 private:
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

  void readHeader() {
    // A parser reads one message only, hence a new one per request. buffer_ stays, since it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    // The parser checks a Content-Length against its body limit as soon as the header ends, before
    // the route's own limit is known: lift it here, the route's limit is applied once the header is read.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    // On a kept-alive connection this also bounds the idle wait for the next request.
    lowest().expires_after(server_->options.headerTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->fail();
                               self->onHeader();
                             });
  }

  void onHeader() {
    const auto& header = parser_->get().base();
    // Without a bodyLimit callback the limit is 1 MiB: a Content-Length of 1048576 passes, 1048577
    // is refused before any more of the body is read.
    std::uint64_t limit = server_->options.bodyLimit ? server_->options.bodyLimit(header) : 1024 * 1024;
    parser_->body_limit(limit);
    if (auto len = parser_->content_length(); len && *len > limit) return tooLarge();
    if (server_->options.bodyTimeout.count() > 0)
      lowest().expires_after(server_->options.bodyTimeout);
    else
      lowest().expires_never();
    bhttp::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      // Reached by chunked bodies, which announce no length and are only found too large while
      // being read.
      if (ec == bhttp::error::body_limit) return self->tooLarge();
      if (ec) return self->fail();
      self->onBody();
    });
  }

  void onBody() {
    http::Request req = parser_->release();
    // Runs on the worker thread itself, so a slow handler occupies that worker until it returns.
    http::Response res = server_->handler(req);
    res.version(req.version());
    // The connection is reused only if both the client and the handler agree.
    res.keep_alive(req.keep_alive() && res.keep_alive());
    send(std::move(res), req.method() == bhttp::verb::head);
  }

  void tooLarge() {
    const auto& header = parser_->get().base();
    http::Response res = server_->options.tooLarge
                             ? server_->options.tooLarge(header)
                             : http::makeResponse(header.version(), bhttp::status::payload_too_large,
                                                  "text/plain; charset=utf-8", "Requête trop volumineuse.\n");
    // The rest of the body is still unread and would be parsed as the next request if the
    // connection stayed open.
    res.keep_alive(false);
    send(std::move(res), false);
  }

  void send(http::Response res, bool headOnly) {
    // A peer that stops reading cannot hold the connection forever.
    lowest().expires_after(std::chrono::seconds(60));
    // Read now, because both branches below move the header out of res.
    bool close = !res.keep_alive();
    if (headOnly) {
      auto head = std::make_shared<bhttp::response<bhttp::empty_body>>(std::move(res.base()));
      // A HEAD answer announces the length its body would have had, unless the handler already set
      // one.
      if (!head->has_content_length() && res.body().size() > 0) head->content_length(res.body().size());
      bhttp::async_write(stream_, *head, [self = shared_from_this(), head, close](beast::error_code ec, std::size_t) {
        self->onWrite(ec, close);
      });
      return;
    }
    // async_write only refers to the message, so the completion handler holds the shared_ptr until
    // the write ends.
    auto msg = std::make_shared<http::Response>(std::move(res));
    bhttp::async_write(stream_, *msg, [self = shared_from_this(), msg, close](beast::error_code ec, std::size_t) {
      self->onWrite(ec, close);
    });
  }

  void onWrite(beast::error_code ec, bool close) {
    if (ec) return fail();
    if (!close) return readHeader();
    lowest().expires_after(std::chrono::seconds(5));
    // The TLS close_notify; a peer that never answers it is cut off by the deadline.
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->fail(); });
  }

  // Every error ends this connection only; handshake failures and resets are a client's business.
  void fail() {
    // Also the normal end after async_shutdown. Nothing new is queued here, so the session dies
    // with its last handler.
    beast::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().socket().close(ignored);
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<TlsServer::Impl> server_;
};

void TlsServer::Impl::accept() {
  // Each socket gets its own strand, so one session's handlers never overlap even with several
  // workers.
  acceptor.async_accept(asio::make_strand(ioc), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
    if (!ec) {
      auto session = std::make_shared<TlsSession>(std::move(socket), self);
      {
        std::lock_guard lock(self->sessionsMu);
        // close() may already have set the flag; a session registered now could miss its sweep.
        // The lock is released before session is destroyed, as its destructor needs the mutex.
        if (self->closed) return;
        self->sessions.emplace(session.get(), session);
      }
      session->run();
    }
    // Other accept errors land here too: one failed connection does not end the loop.
    self->accept();
  });
}

Result<std::unique_ptr<TlsServer>> TlsServer::create(http::Handler handler, http::ServerOptions options,
                                                     const std::string& certFile, const std::string& keyFile) {
  using R = Result<std::unique_ptr<TlsServer>>;
  auto impl = std::make_shared<Impl>();
  impl->handler = std::move(handler);
  impl->options = std::move(options);
  beast::error_code ec;
  impl->tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                            ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                        ec);
  if (!ec) impl->tls.use_certificate_chain_file(certFile, ec);
  if (ec) return R::fail("Certificat TLS illisible (" + certFile + ") : " + ec.message());
  impl->tls.use_private_key_file(keyFile, ssl::context::pem, ec);
  // OpenSSL compares the key with the certificate as it loads it.
  if ((ec && ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH) ||
      (!ec && SSL_CTX_check_private_key(impl->tls.native_handle()) != 1))
    return R::fail("La clé TLS ne correspond pas au certificat.");
  if (ec) return R::fail("Clé TLS illisible (" + keyFile + ") : " + ec.message());
  return R::ok(std::unique_ptr<TlsServer>(new TlsServer(std::move(impl))));
}

TlsServer::~TlsServer() { close(); }

boost::system::error_code TlsServer::listen(const std::string& address, unsigned short port) {
  boost::system::error_code ec;
  // Takes literal IP addresses only; a host name is an error, not a lookup.
  auto ip = asio::ip::make_address(address, ec);
  if (ec) return ec;
  tcp::endpoint endpoint(ip, port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return ec;
  // Must precede bind to have any effect on it.
  if (impl_->options.reuseAddress) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    // Leaves the acceptor closed after a failure, so listen() can be tried again.
    acceptor.close(ignored);
  }
  return ec;
}

unsigned short TlsServer::port() const {
  boost::system::error_code ec;
  // Asks the socket, so the real port is returned even when listen() was given 0; 0 means not
  // listening.
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void TlsServer::start() {
  // Queued before the workers start: run() returns at once when the context has no work.
  impl_->accept();
  unsigned n = impl_->options.threads > 0 ? impl_->options.threads : 1;
  for (unsigned i = 0; i < n; ++i) impl_->workers.emplace_back([impl = impl_] { impl->ioc.run(); });
}

void TlsServer::close() {
  {
    std::lock_guard lock(impl_->sessionsMu);
    // A second call, such as the destructor's after an explicit close(), does nothing. Must not be
    // called from a handler, where a worker would join itself.
    if (impl_->closed) return;
    impl_->closed = true;
  }
  impl_->ioc.stop();
  for (auto& t : impl_->workers)
    if (t.joinable()) t.join();
  impl_->workers.clear();
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
  // Strong references are collected under the lock but aborted and released outside it, because
  // ~TlsSession locks the same mutex.
  std::vector<std::shared_ptr<TlsSession>> open;
  {
    std::lock_guard lock(impl_->sessionsMu);
    for (auto& [_, weak] : impl_->sessions)
      if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  for (auto& s : open) s->abort();
  open.clear();
  // A stopped context runs nothing until restarted. The poll then runs the cancelled handlers,
  // which frees the sessions; left queued, they would keep alive the Impl that owns their context.
  impl_->ioc.restart();
  impl_->ioc.poll();
}

}  // namespace velune::relay
