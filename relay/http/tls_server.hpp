// HTTPS counterpart of velune::http::Server for a relay given its own certificate: the same session
// template (http_session.hpp) over a TLS stream; each connection does a TLS handshake (TLS 1.2 or
// later) before HTTP.
#pragma once

#include <memory>
#include <string>

#include "http_server.hpp"
#include "result.hpp"

namespace velune::relay {

class TlsServer {
 public:
  // Loads the PEM certificate chain and private key; the failure message is French.
  static Result<std::unique_ptr<TlsServer>> create(http::Handler handler, http::ServerOptions options,
                                                   const std::string& certFile, const std::string& keyFile);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  boost::system::error_code listen(const std::string& address, unsigned short port);
  unsigned short port() const;
  void start();
  void stopAccepting();
  bool waitIdle(std::chrono::steady_clock::duration limit);
  void close();

  struct Impl;

 private:
  explicit TlsServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velune::relay
