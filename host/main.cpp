// Process lifecycle: bind or hand over to the running instance, serve, open the browser, and end
// once the window has gone: its liveness stream closed and no heartbeat for 20 s.
#include <thread>

#include "command_line.hpp"
#include "embedded_tree.hpp"
#include "handler.hpp"
#include "host.hpp"
#include "platform.hpp"

int main(int argc, char** argv) {
  using namespace velune;
  // Asked for its help or version, the host says it and ends: nothing is bound, nothing is opened.
  if (auto answer = answerCommandLine(std::vector<std::string>(argv + 1, argv + argc))) {
    platform::printAnswer(answer->text, answer->exitCode != 0);
    return answer->exitCode;
  }
  auto host = newHost();
  if (!host) return 1;  // no random source: nothing is bound, nothing is opened
  if (auto refused = platform::checkAppDir(host->vaultPath.parent_path())) {
    platform::tellUser("Velune ne démarre pas : " + *refused);
    return 1;
  }

  static const Tree tree(embeddedFiles());
  http::ServerOptions options;
  options.headerTimeout = kReadHeaderTimeout;
  options.bodyTimeout = kBodyTimeout;
  options.writeTimeout = kWriteTimeout;
  options.maxConnections = kMaxConnections;
  options.threads = std::max(2u, std::thread::hardware_concurrency());
  // One loop per worker: a request never wakes another thread; no handler here waits on more than a
  // small file.
  options.loopPerThread = true;
  options.prepareListener = platform::prepareListener;
  options.refuse = refusalAnswer;
  // Another account on this machine reaches the loopback port too: it gets nothing, not even "/"
  // (the token is in it).
  options.admit = [](const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code a, b;
    auto local = socket.local_endpoint(a);
    auto remote = socket.remote_endpoint(b);
    return !a && !b && platform::peerIsSameUser(local, remote);
  };
  Host& h = *host;
  http::Server server([&h](http::Request& req) { return handleRequest(h, tree, req); }, options);

  if (server.listen(kListenAddress, kListenPort)) {
    // Our earlier instance serves already: this window loads its page. Anyone else's listener would
    // get our window, our origin's storage and the unlock password: no window then.
    if (platform::listenerOwner(kListenPort) != platform::Listener::Ours) {
      platform::tellUser("Velune ne démarre pas : le port " + std::to_string(kListenPort) +
                         " est déjà pris par un programme d'un autre utilisateur ou inconnu.");
      return 1;
    }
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
    std::size_t liveStreams;
    {
      std::lock_guard lock(h.mu);
      everBeat = h.everBeat;
      lastBeat = h.lastBeat;
      liveStreams = h.liveStreams;
    }
    if (watchdogShouldStop(everBeat, lastBeat, liveStreams, launch, Clock::now())) break;
  }
  server.close();
  return 0;
}
