// velune-relay: settings, the operator commands, and the serving loop until SIGINT or SIGTERM.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>

#include "http/api.hpp"
#include "http/page_files.hpp"
#include "http/tls_server.hpp"
#include "http_server.hpp"
#include "ops/bootstrap_secret.hpp"
#include "ops/env_file.hpp"
#include "ops/file_access.hpp"
#include "ops/metrics.hpp"
#include "ops/request_log.hpp"
#include "ops/settings.hpp"
#include "store/pg_push_signal.hpp"
#include "store/pg_store.hpp"
#include "store/sqlite_store.hpp"
#include "store/sqlite_to_pg.hpp"

namespace {

using namespace velune;
using namespace velune::relay;

int failWith(const std::string& message, int code = 1) {
  std::fprintf(stderr, "velune-relay : %s\n", message.c_str());
  return code;
}

// The data folder and its database are written by the relay's user: told at start, not at the first write.
std::optional<std::string> unwritableData(const Settings& settings) {
  const std::string database = settings.dataDir + "/relay.sqlite3";
  if (!mayAccess(settings.dataDir, W_OK | X_OK))
    return "le dossier de données " + settings.dataDir + " n'est pas accessible en écriture par l'utilisateur " +
           effectiveUserName() + " : donne-lui ce dossier (chown) ou choisis-en un autre avec --data.";
  if (settings.database.empty() && ::access(database.c_str(), F_OK) == 0 && !mayAccess(database, R_OK | W_OK))
    return "la base " + database + " n'est pas accessible en écriture par l'utilisateur " + effectiveUserName() +
           " : donne-lui ce fichier (chown) ou choisis un autre dossier avec --data.";
  return std::nullopt;
}

// A drawn secret reaches the operator alone: a terminal shows it, while a pipe or a file (a service
// manager's log, most often) only learns where to read it.
void announceSecret(const char* what, const std::string& secret, const std::string& infoFile) {
  if (::isatty(STDOUT_FILENO)) {
    std::printf("%s (affiché une seule fois) : %s\n", what, secret.c_str());
    std::printf("Il est aussi dans %s, lisible par l'opérateur seul.\n", infoFile.c_str());
    return;
  }
  std::printf("%s : écrit dans %s, lisible par l'opérateur seul.\n", what, infoFile.c_str());
  std::printf("Pour le lire : cat %s (membre « bootstrapSecret »).\n", infoFile.c_str());
}

// Forgets stale invitations now and then; the first sweep runs at start.
class Sweeper {
 public:
  explicit Sweeper(Store& store) : thread_([this, &store] { loop(store); }) {}
  ~Sweeper() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

 private:
  void loop(Store& store) {
    std::unique_lock lock(mu_);
    while (!cv_.wait_for(lock, std::chrono::seconds(60), [this] { return stop_; })) store.sweep(systemNow());
  }

  std::mutex mu_;  // guards stop_
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// Descriptors kept aside from connections and waits: listener, databases, log, TLS files.
constexpr std::size_t kSpareDescriptors = 64;

// The open-file limit, raised to its hard limit where the system allows.
std::size_t openFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20 : static_cast<std::size_t>(limit.rlim_cur);
}

template <class Server>
int serve(Server& server, const Settings& settings, Store& store, PgStore* shared, SyncWaits& waits,
          const sigset_t& stopSignals, std::size_t openFiles, std::size_t maxWaits) {
  if (auto ec = server.listen(settings.listenAddress, settings.port))
    return failWith("impossible d'écouter sur " + settings.listenAddress + ":" + std::to_string(settings.port) + " : " +
                    ec.message());
  const unsigned short port = server.port();
  const Millis now = systemNow();
  store.sweep(now);
  // Relays starting together over one empty database: the first draws the secret, the others find it.
  auto startLock = shared ? shared->lockStart() : nullptr;
  if (shared && !startLock) return failWith("base PostgreSQL injoignable.");
  auto secret = ensureSecret(store, settings.dataDir, publicUrlFor(settings, port), settings.bootstrapSecret, now);
  startLock.reset();
  if (!secret) return failWith(secret.error());
  if (secret.value()) announceSecret("Secret d'activation", *secret.value(), infoFilePath(settings.dataDir));
  server.start();
  std::string host = settings.listenAddress.find(':') != std::string::npos ? "[" + settings.listenAddress + "]"
                                                                           : settings.listenAddress;
  std::printf("Fichiers ouverts : %zu au plus ; attentes tenues à la fois : %zu au plus.\n", openFiles, maxWaits);
  std::printf("velune-relay écoute sur %s://%s:%u (données : %s)\n", settings.tlsCert.empty() ? "http" : "https",
              host.c_str(), port, settings.dataDir.c_str());
  std::fflush(stdout);

  {
    Sweeper sweeper(store);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Nothing in flight is lost: an upload finishes, a wait hears « rien de neuf » and comes back
    // (to the other relay, behind a proxy).
    server.stopAccepting();
    waits.release();
    std::printf(
        "velune-relay s'arrête : plus de nouvelles connexions, %u s au plus pour finir les requêtes en cours.\n",
        settings.drainSeconds);
    std::fflush(stdout);
    if (!server.waitIdle(std::chrono::seconds(settings.drainSeconds)))
      std::fprintf(stderr, "velune-relay : délai d'arrêt écoulé, les requêtes encore en cours sont coupées.\n");
  }
  server.close();
  std::printf("velune-relay arrêté.\n");
  return 0;
}

// The relay.env named by --env-file, else by VELUNE_RELAY_ENV_FILE, else the package's own when present.
Result<EnvEntries> settingsFile(int argc, char** argv, std::string& path) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return Result<EnvEntries>::ok({});
    if (arg.starts_with("--env-file=")) return readEnvFile(path = std::string(arg.substr(11)), true);
    if (arg == "--env-file" && i + 1 < argc) return readEnvFile(path = argv[i + 1], true);
  }
  if (const char* named = std::getenv("VELUNE_RELAY_ENV_FILE"); named && *named) return readEnvFile(path = named, true);
  return readEnvFile(path = kDefaultEnvFile, false);
}

// A misspelt name in relay.env would leave its setting at the default without a word: every name must
// be one the settings read (a parse without flags asks for each of them).
std::optional<std::string> unknownSetting(const EnvEntries& entries) {
  std::set<std::string, std::less<>> known;
  const char* bare[] = {"velune-relay"};
  (void)parseSettings(1, bare, [&known](const char* name) -> const char* {
    known.insert(name);
    return nullptr;
  });
  for (const auto& [name, _] : entries)
    if (!known.contains(name) || name == "VELUNE_RELAY_ENV_FILE") return name;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  ::umask(077);  // the data folder, database and info file are the operator's alone
  std::signal(SIGPIPE, SIG_IGN);
  std::string envPath;
  auto file = settingsFile(argc, argv, envPath);
  if (!file) return failWith(file.error(), 2);
  if (auto name = unknownSetting(file.value()))
    return failWith("réglage inconnu dans " + envPath + " : " + *name + " ; les noms sont ceux de velune-relay --help.",
                    2);
  // The process's environment (a unit's Environment=, a shell's variable) wins over the file.
  auto parsed = parseSettings(argc, argv, [&file](const char* name) -> const char* {
    if (const char* set = std::getenv(name)) return set;
    auto it = file.value().find(name);
    return it == file.value().end() ? nullptr : it->second.c_str();
  });
  if (!parsed) {
    std::fprintf(stderr, "velune-relay : %s\n\n%s", parsed.error().c_str(), usageText().c_str());
    return 2;
  }
  const Settings& settings = parsed.value();
  if (settings.command == "help") {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }

  // Without --public-url, the address the serving relay recorded; with neither, guessing one would hand
  // devices an address they may not reach.
  std::string mintUrl = settings.publicUrl.empty() ? recordedRelayUrl(settings.dataDir) : settings.publicUrl;
  if (settings.command == "mint-secret" && mintUrl.empty())
    return failWith(
        "adresse publique inconnue : donne celle que les appareils joindront avec --public-url, par exemple "
        "--public-url https://relais.example.org.",
        2);
  // A copy, a check or a secret for a folder that is not there would only create an empty relay and
  // act on it, while the served one never hears of it.
  if ((settings.command == "check" || settings.command == "backup" || settings.command == "mint-secret") &&
      settings.database.empty() && !std::filesystem::is_directory(settings.dataDir))
    return failWith(
        "le dossier de données " + settings.dataDir + " n'existe pas : indique celui du relais avec --data.", 2);

  std::error_code fsError;
  std::filesystem::create_directories(settings.dataDir, fsError);
  if (fsError) return failWith("impossible de créer le dossier " + settings.dataDir + " : " + fsError.message());
  if (auto why = unwritableData(settings)) return failWith(*why);
  // One connection per serving thread and one for the sweeper, with either store.
  std::unique_ptr<SqliteStore> local;
  std::unique_ptr<PgStore> shared;
  if (settings.database.empty()) {
    auto opened = SqliteStore::open(settings.dataDir + "/relay.sqlite3", settings.threads + 1, settings.quotas);
    if (!opened) return failWith(opened.error());
    local = std::move(opened.value());
  } else {
    auto opened = PgStore::open(settings.database, settings.threads + 1, settings.quotas);
    if (!opened) return failWith(opened.error());
    shared = std::move(opened.value());
  }
  Store& store = local ? static_cast<Store&>(*local) : *shared;

  if (!settings.migrateFrom.empty()) {
    auto copied = migrateFromSqlite(settings.migrateFrom, *shared);
    if (!copied) return failWith(copied.error());
    std::printf("%s\n", copied.value().c_str());
    return 0;
  }

  if (settings.command == "mint-secret") {
    auto secret = mintSecret(store, settings.dataDir, mintUrl, systemNow());
    if (!secret) return failWith(secret.error());
    announceSecret("Nouveau secret d'activation", secret.value(), infoFilePath(settings.dataDir));
    return 0;
  }
  if (settings.command == "check") {
    auto verdict = local ? local->integrityCheck() : shared->integrityCheck();
    if (!verdict) return failWith(std::string(answerFor(verdict.refusal()).text));
    std::printf("%s\n", verdict.value().c_str());
    return verdict.value() == "ok" ? 0 : 1;
  }
  if (settings.command == "backup") {
    if (shared) return failWith("avec PostgreSQL, la copie se fait avec pg_dump (voir le guide de l'opérateur).");
    auto done = local->backupTo(settings.backupFile);
    if (!done) return failWith("la copie vers " + settings.backupFile + " a échoué.");
    std::printf("Copie écrite dans %s.\n", settings.backupFile.c_str());
    return 0;
  }

  // Blocked before any thread starts, so every thread inherits the mask and only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Every connection and every wait holds a descriptor: waits get what connections leave.
  const std::size_t openFiles = openFileLimit();
  const std::size_t reserved = settings.maxConnections + 1 + kSpareDescriptors + 2 * settings.threads;
  if (openFiles < reserved + 16)
    return failWith("la limite de fichiers ouverts (" + std::to_string(openFiles) + ") est trop basse pour " +
                    std::to_string(settings.maxConnections) +
                    " connexions : relève-la (ulimit -n) ou baisse --max-connections.");
  const std::size_t room = openFiles - reserved;
  const std::size_t maxWaits = std::min(settings.maxWaits ? settings.maxWaits : kDefaultMaxWaits, room);
  // A space holds one wait per device; twice its device quota leaves room for devices coming and going.
  WaitCaps caps{maxWaits, static_cast<std::size_t>(settings.quotas.devices) * 2, settings.maxWaitsPerAddress};
  SyncWaits waits(std::chrono::seconds(settings.waitSeconds), caps);
  // With a shared database, pushes and revocations reach the waits of every relay process through it.
  std::unique_ptr<PgPushSignal> announcer;
  if (shared) announcer = std::make_unique<PgPushSignal>(settings.database, waits, *shared);
  Api api(store, systemNow, settings.limits, &waits, announcer.get());
  http::ServerOptions options;
  // Metrics on their own listener, for the operator's scraper alone.
  std::unique_ptr<Metrics> metrics;
  std::unique_ptr<http::Server> metricsServer;
  RequestObserver measured;
  if (settings.metrics) {
    options.counts = std::make_shared<http::ServerOptions::Counts>();
    Metrics::Sources sources{options.counts, [&waits] { return waits.waiting(); }, nullptr};
    if (shared) sources.databasePool = [pool = &shared->pool()] { return pool->use(); };
    metrics = std::make_unique<Metrics>(std::move(sources));
    measured = [m = metrics.get()](std::string_view method, std::string_view target, unsigned status,
                                   std::chrono::steady_clock::duration took) {
      m->request(method, target, status, took);
    };
    http::ServerOptions scrapeOptions;
    scrapeOptions.threads = 1;
    scrapeOptions.headerTimeout = std::chrono::seconds(10);
    scrapeOptions.writeTimeout = std::chrono::seconds(10);
    scrapeOptions.maxConnections = 16;
    scrapeOptions.bodyLimit = [](const http::Request::header_type&) -> std::uint64_t { return 1024; };
    scrapeOptions.prepareListener = [](boost::asio::ip::tcp::acceptor& acceptor) {
      boost::system::error_code ec;
      acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
      return ec;
    };
    metricsServer = std::make_unique<http::Server>(metrics->handler(), scrapeOptions);
    if (auto ec = metricsServer->listen(settings.metricsAddress, settings.metricsPort))
      return failWith("impossible de servir les métriques sur " + settings.metricsAddress + ":" +
                      std::to_string(settings.metricsPort) + " : " + ec.message());
    metricsServer->start();
    const bool v6 = settings.metricsAddress.find(':') != std::string::npos;
    std::printf("Métriques sur http://%s%s%s:%u/metrics\n", v6 ? "[" : "", settings.metricsAddress.c_str(),
                v6 ? "]" : "", metricsServer->port());
  }
  options.headerTimeout = std::chrono::seconds(settings.headerSeconds);
  // Long enough for a photo to go up or come down over a slow mobile link; a peer that stops
  // sending or reading is cut off after that. Only a known device's large upload gets that long:
  // every other body is small, so a stranger trickling one frees its slot quickly.
  options.bodyTimeoutFor = [&api](const http::Request::header_type& h) -> std::chrono::steady_clock::duration {
    if (api.takesLargeBody(h)) return std::chrono::seconds(300);
    return std::chrono::seconds(10);
  };
  options.writeTimeout = std::chrono::seconds(settings.writeSeconds);
  options.maxConnections = settings.maxConnections;
  options.maxConnectionsPerAddress = settings.maxConnectionsPerAddress;
  options.bodyLimit = [&api](const http::Request::header_type& h) { return api.bodyLimit(h); };
  options.refuse = [&api, &measured](http::bhttp::status status, const http::Request::header_type& h) {
    auto res = api.refusal(status, h);
    logRequest(stderr, h.method_string(), h.target(), res.result_int(), std::chrono::steady_clock::duration::zero());
    if (measured)
      measured(h.method_string(), h.target(), res.result_int(), std::chrono::steady_clock::duration::zero());
    return res;
  };
  // Each device holds one wait at most (a new one answers the old), and only a known device gets one.
  options.park = withRequestLog([&api](http::Request& req, const std::string& address,
                                       http::Answer answer) { return api.park(req, address, std::move(answer)); },
                                stderr, measured);
  options.threads = settings.threads;
  options.prepareListener = [](boost::asio::ip::tcp::acceptor& acceptor) {
    boost::system::error_code ec;
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
    return ec;
  };
  std::optional<PageFiles> pages;
  if (!settings.servePage.empty()) {
    auto loaded = PageFiles::load(settings.servePage, settings.publicUrl);
    if (!loaded) return failWith(loaded.error(), 2);
    pages = std::move(loaded.value());
  }
  http::Handler handler = withRequestLog(
      [&api, &pages](http::Request& req) {
        if (pages && PageFiles::serves(req.target())) return pages->handle(req);
        return api.handle(req);
      },
      stderr, measured);

  if (settings.tlsCert.empty()) {
    http::Server server(handler, options);
    return serve(server, settings, store, shared.get(), waits, stopSignals, openFiles, maxWaits);
  }
  auto tls = TlsServer::create(handler, options, settings.tlsCert, settings.tlsKey);
  if (!tls) return failWith(tls.error());
  return serve(*tls.value(), settings, store, shared.get(), waits, stopSignals, openFiles, maxWaits);
}
