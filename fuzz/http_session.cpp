// One connection's bytes into a real session of the HTTP server over loopback, written in pieces so
// headers and bodies arrive split at any point. The first input byte sets the piece size; the rest is
// the stream. The handler checks that no body over its route's limit ever reaches it.
#include <cstdlib>
#include <stdexcept>

#include "http_server.hpp"

using namespace velune;
namespace asio = boost::asio;
namespace bhttp = http::bhttp;
using tcp = asio::ip::tcp;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

std::uint64_t limitFor(std::string_view target) { return target.starts_with("/grand") ? 4096 : 64; }

http::Server& server() {
  static http::Server* s = [] {
    http::ServerOptions options;
    // Longer than the fuzzer's timeout: a session that never ends shows as a hang.
    options.headerTimeout = std::chrono::seconds(60);
    options.bodyLimit = [](const http::Request::header_type& h) { return limitFor(h.target()); };
    options.threads = 1;
    auto* made = new http::Server(
        [](http::Request& req) {
          require(req.body().size() <= limitFor(req.target()));
          if (req.target() == "/panne") throw std::runtime_error("panne");
          return http::makeResponse(req.version(), bhttp::status::ok, "text/plain", req.body());
        },
        std::move(options));
    require(!made->listen("127.0.0.1", 0));
    made->start();
    return made;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 32 + 1;
  std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  asio::io_context ioc;
  tcp::socket socket(ioc);
  const tcp::endpoint at{asio::ip::make_address("127.0.0.1"), server().port()};
  boost::system::error_code ec;
  // libFuzzer's timer signal can interrupt a blocking connect; a fresh socket tries again.
  for (int tries = 0; tries < 100; ++tries) {
    socket = tcp::socket(ioc);
    socket.connect(at, ec);
    if (ec != asio::error::interrupted) break;
  }
  require(!ec);
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  // Interrupted calls go on where they stopped, so the session sees the whole stream.
  while (!stream.empty() && (!ec || ec == asio::error::interrupted)) {
    stream.remove_prefix(asio::write(socket, asio::buffer(stream.data(), std::min(piece, stream.size())), ec));
  }
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  // The session must end the connection once the stream has ended, whatever it held.
  char buf[4096];
  do socket.read_some(asio::buffer(buf), ec);
  while (!ec || ec == asio::error::interrupted);
  return 0;
}
