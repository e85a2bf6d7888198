#include "http/tls_server.hpp"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "http_session.hpp"
#include "ops/file_access.hpp"

namespace velune::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;

namespace {

// TLS 1.2 or later over TCP: the handshake opens the stream, close_notify ends it.
struct TlsTransport {
  using Stream = beast::ssl_stream<beast::tcp_stream>;
  ssl::context context{ssl::context::tls_server};

  Stream open(asio::ip::tcp::socket socket) { return Stream(std::move(socket), context); }
  template <class F>
  void handshake(Stream& stream, F done) {
    stream.async_handshake(ssl::stream_base::server, std::move(done));
  }
  template <class F>
  void shutdown(Stream& stream, F done) {
    stream.async_shutdown([done = std::move(done)](beast::error_code) mutable { done(); });
  }
};

// A file missing or closed to the relay's user, told before OpenSSL would only say it failed.
std::optional<std::string> unusable(const std::string& what, const std::string& path, const char* pronoun) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return what + " introuvable : " + path + ".";
  if (!mayAccess(path, R_OK))
    return what + " illisible par l'utilisateur " + effectiveUserName() + " : " + path + " ; donne-lui le droit de " +
           pronoun + " lire (chown ou chmod).";
  return std::nullopt;
}

}  // namespace

struct TlsServer::Impl {
  http::BasicServer<TlsTransport> server;
};

Result<std::unique_ptr<TlsServer>> TlsServer::create(http::Handler handler, http::ServerOptions options,
                                                     const std::string& certFile, const std::string& keyFile) {
  using R = Result<std::unique_ptr<TlsServer>>;
  auto impl = std::unique_ptr<Impl>(new Impl{http::BasicServer<TlsTransport>(std::move(handler), std::move(options))});
  if (auto why = unusable("Certificat TLS", certFile, "le")) return R::fail(*why);
  if (auto why = unusable("Clé TLS", keyFile, "la")) return R::fail(*why);
  auto& tls = impl->server.transport().context;
  beast::error_code ec;
  tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                  ec);
  if (!ec) tls.use_certificate_chain_file(certFile, ec);
  if (ec) return R::fail("Certificat TLS illisible (" + certFile + ") : " + ec.message());
  tls.use_private_key_file(keyFile, ssl::context::pem, ec);
  // OpenSSL compares the key with the certificate as it loads it.
  if ((ec && ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH) ||
      (!ec && SSL_CTX_check_private_key(tls.native_handle()) != 1))
    return R::fail("La clé TLS ne correspond pas au certificat.");
  if (ec) return R::fail("Clé TLS illisible (" + keyFile + ") : " + ec.message());
  return R::ok(std::unique_ptr<TlsServer>(new TlsServer(std::move(impl))));
}

TlsServer::TlsServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TlsServer::~TlsServer() = default;

boost::system::error_code TlsServer::listen(const std::string& address, unsigned short port) {
  return impl_->server.listen(address, port);
}

unsigned short TlsServer::port() const { return impl_->server.port(); }

void TlsServer::start() { impl_->server.start(); }

void TlsServer::stopAccepting() { impl_->server.stopAccepting(); }

bool TlsServer::waitIdle(std::chrono::steady_clock::duration limit) { return impl_->server.waitIdle(limit); }

void TlsServer::close() { impl_->server.close(); }

}  // namespace velune::relay
