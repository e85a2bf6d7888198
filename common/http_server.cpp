#include "http_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velune::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

class Session;

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  Handler handler;
  ServerOptions options;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::vector<std::thread> workers;
  std::mutex sessionsMu;  // guards sessions and closed
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  bool closed = false;

  void accept();
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<Server::Impl> server)
      : stream_(std::move(socket)), server_(std::move(server)) {}

  void run() { readHeader(); }

  // Called by Server::close once no worker runs.
  void abort() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  ~Session() {
    std::lock_guard lock(server_->sessionsMu);
    server_->sessions.erase(this);
  }

 private:
  void readHeader() {
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    // The parser checks a Content-Length against its body limit as soon as the header ends, before
    // the route's own limit is known: lift it here, the route's limit is applied once the header is read.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(server_->options.headerTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return fail(ec);
    const auto& header = parser_->get().base();
    std::uint64_t limit = server_->options.bodyLimit ? server_->options.bodyLimit(header) : 1024 * 1024;
    parser_->body_limit(limit);
    if (auto len = parser_->content_length(); len && *len > limit) return tooLarge();
    if (server_->options.bodyTimeout.count() > 0)
      stream_.expires_after(server_->options.bodyTimeout);
    else
      stream_.expires_never();
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return tooLarge();
    if (ec) return fail(ec);
    Request req = parser_->release();
    Response res = server_->handler(req);
    res.version(req.version());
    res.keep_alive(req.keep_alive() && res.keep_alive());
    send(std::move(res), req.method() == bhttp::verb::head);
  }

  void tooLarge() {
    const auto& header = parser_->get().base();
    Response res = server_->options.tooLarge ? server_->options.tooLarge(header)
                                             : makeResponse(header.version(), bhttp::status::payload_too_large,
                                                            "text/plain; charset=utf-8", "Requête trop volumineuse.\n");
    res.keep_alive(false);
    send(std::move(res), false);
  }

  void send(Response res, bool headOnly) {
    stream_.expires_never();
    bool close = !res.keep_alive();
    if (headOnly) {
      // HEAD: same header (length included) and no body.
      auto head = std::make_shared<bhttp::response<bhttp::empty_body>>(std::move(res.base()));
      if (!head->has_content_length() && res.body().size() > 0) head->content_length(res.body().size());
      bhttp::async_write(stream_, *head, [self = shared_from_this(), head, close](beast::error_code ec, std::size_t) {
        self->onWrite(ec, close);
      });
      return;
    }
    auto msg = std::make_shared<Response>(std::move(res));
    bhttp::async_write(stream_, *msg, [self = shared_from_this(), msg, close](beast::error_code ec, std::size_t) {
      self->onWrite(ec, close);
    });
  }

  void onWrite(beast::error_code ec, bool close) {
    if (ec) return fail(ec);
    if (close) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    readHeader();
  }

  // Aborted and closed streams end quietly; every other error also just ends this connection:
  // one client's failure never concerns the others.
  void fail(beast::error_code) {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<Server::Impl> server_;
};

void Server::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
    if (!ec) {
      auto session = std::make_shared<Session>(std::move(socket), self);
      {
        std::lock_guard lock(self->sessionsMu);
        if (self->closed) return;
        self->sessions.emplace(session.get(), session);
      }
      session->run();
    }
    self->accept();
  });
}

Server::Server(Handler handler, ServerOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->options = std::move(options);
}

Server::~Server() { close(); }

boost::system::error_code Server::listen(const std::string& address, unsigned short port) {
  boost::system::error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  if (ec) return ec;
  tcp::endpoint endpoint(ip, port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return ec;
  if (impl_->options.reuseAddress) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
  }
  return ec;
}

unsigned short Server::port() const {
  boost::system::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void Server::start() {
  impl_->accept();
  unsigned n = impl_->options.threads > 0 ? impl_->options.threads : 1;
  for (unsigned i = 0; i < n; ++i) impl_->workers.emplace_back([impl = impl_] { impl->ioc.run(); });
}

void Server::close() {
  {
    std::lock_guard lock(impl_->sessionsMu);
    if (impl_->closed) return;
    impl_->closed = true;
  }
  impl_->ioc.stop();
  for (auto& t : impl_->workers)
    if (t.joinable()) t.join();
  impl_->workers.clear();
  // No worker runs any more: sockets can be closed from here without a strand.
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(impl_->sessionsMu);
    for (auto& [_, weak] : impl_->sessions)
      if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  for (auto& s : open) s->abort();
  open.clear();
  // Let the cancelled operations complete so every session is released.
  impl_->ioc.restart();
  impl_->ioc.poll();
}

Response makeResponse(unsigned version, bhttp::status status, std::string contentType, std::string body) {
  Response res{status, version};
  if (!contentType.empty()) res.set(bhttp::field::content_type, contentType);
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

}  // namespace velune::http
