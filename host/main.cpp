// Process lifecycle: bind or hand over to the running instance, serve, open the browser, and end
// once the page stops beating.
#include <thread>

#include "embedded_tree.hpp"
#include "handler.hpp"
#include "host.hpp"
#include "platform.hpp"

int main() {
  using namespace velune;
  auto host = newHost();
  if (!host) return 1;  // no random source: nothing is bound, nothing is opened

  static const Tree tree(embeddedFiles());
  http::ServerOptions options;
  options.headerTimeout = kReadHeaderTimeout;
  options.threads = std::max(2u, std::thread::hardware_concurrency());
  options.reuseAddress = platform::listenerReusesAddress();
  options.tooLarge = [](const http::Request::header_type& header) {
    auto res = http::makeResponse(header.version(), http::bhttp::status::payload_too_large, "text/plain; charset=utf-8",
                                  "413 Request Entity Too Large\n");
    addSecurityHeaders(res);
    return res;
  };
  Host& h = *host;
  http::Server server([&h](http::Request& req) { return handleRequest(h, tree, req); }, options);

  if (server.listen(kListenAddress, kListenPort)) {
    // Someone serves already: most likely our earlier instance, whose page this window will load.
    (void)platform::openApp(h);
    return 0;
  }
  server.start();
  std::this_thread::sleep_for(kLaunchDelay);
  if (platform::openApp(h)) {
    server.close();
    return 0;
  }

  auto launch = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(kWatchdogTick);
    bool everBeat;
    Clock::time_point lastBeat;
    {
      std::lock_guard lock(h.mu);
      everBeat = h.everBeat;
      lastBeat = h.lastBeat;
    }
    if (watchdogShouldStop(everBeat, lastBeat, launch, Clock::now())) break;
  }
  server.close();
  return 0;
}
