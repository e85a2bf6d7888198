// HTTP/1.1 server on Boost.Beast: the listener accepts, sessions only do I/O, and one handler
// (a plain function from request to response, free of sockets) decides every answer.
#pragma once

#include <utility>  // before Asio under C++20 with Boost 1.74

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velune::http {

namespace bhttp = boost::beast::http;
using Request = bhttp::request<bhttp::string_body>;
using Response = bhttp::response<bhttp::string_body>;
using Handler = std::function<Response(Request&)>;

struct ServerOptions {
  // Time allowed to receive a request's header, idle waits between requests included.
  std::chrono::steady_clock::duration headerTimeout = std::chrono::seconds(8);
  // Time allowed to receive a body once the header is in; zero means no limit.
  std::chrono::steady_clock::duration bodyTimeout = std::chrono::steady_clock::duration::zero();
  // Largest body accepted for a given header.
  std::function<std::uint64_t(const Request::header_type&)> bodyLimit;
  // Answer for a body over the limit; the connection is closed after it.
  std::function<Response(const Request::header_type&)> tooLarge;
  // Worker threads running the connections.
  unsigned threads = 2;
  // SO_REUSEADDR lets a restarted server bind at once on POSIX; on Windows it would let another
  // process steal the port, so callers leave it off there.
  bool reuseAddress = false;
};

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
  // Closes the listener and every open connection at once (no draining), then joins the workers.
  void close();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// A response carrying the given status, type and body, with its length set.
Response makeResponse(unsigned version, bhttp::status status, std::string contentType, std::string body);

}  // namespace velune::http
