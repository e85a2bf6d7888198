#include "http_server.hpp"

#include "http_session.hpp"

namespace velune::http {

struct Server::Impl {
  BasicServer<PlainTransport> server;
};

Server::Server(Handler handler, ServerOptions options)
    : impl_(new Impl{BasicServer<PlainTransport>(std::move(handler), std::move(options))}) {}

Server::~Server() = default;

boost::system::error_code Server::listen(const std::string& address, unsigned short port) {
  return impl_->server.listen(address, port);
}

unsigned short Server::port() const { return impl_->server.port(); }

void Server::start() { impl_->server.start(); }

void Server::stopAccepting() { impl_->server.stopAccepting(); }

bool Server::waitIdle(std::chrono::steady_clock::duration limit) { return impl_->server.waitIdle(limit); }

void Server::close() { impl_->server.close(); }

Response makeResponse(unsigned version, bhttp::status status, std::string contentType, std::string body) {
  Response res{status, version};
  if (!contentType.empty()) res.set(bhttp::field::content_type, contentType);
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

}  // namespace velune::http
