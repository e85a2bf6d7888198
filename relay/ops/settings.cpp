#include "ops/settings.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace velune::relay {
namespace {

template <class T>
std::optional<T> parseNumber(std::string_view text, T min, T max) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

// "address:port" or "[v6]:port", the address an IP literal: a host name would be resolved to one of
// perhaps several addresses, chosen by the resolver rather than the operator.
bool parseListen(std::string_view text, std::string& address, unsigned short& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  unsigned char ip[16];
  const std::string literal(host);
  if (::inet_pton(AF_INET, literal.c_str(), ip) != 1 && ::inet_pton(AF_INET6, literal.c_str(), ip) != 1) return false;
  auto p = parseNumber<unsigned>(text.substr(colon + 1), 0, 65535);
  if (!p) return false;
  address = std::string(host);
  port = static_cast<unsigned short>(*p);
  return true;
}

struct Option {
  Option(const char* envName) : env(envName) {}
  const char* env;
  std::string value;
  bool given = false;
};

}  // namespace

Result<Settings> parseSettings(int argc, const char* const* argv, const EnvLookup& env) {
  using R = Result<Settings>;
  Settings s;
  std::map<std::string, Option> options = {
      {"--listen", {"VELUNE_RELAY_LISTEN"}},
      {"--data", {"VELUNE_RELAY_DATA"}},
      {"--public-url", {"VELUNE_RELAY_PUBLIC_URL"}},
      {"--tls-cert", {"VELUNE_RELAY_TLS_CERT"}},
      {"--tls-key", {"VELUNE_RELAY_TLS_KEY"}},
      {"--max-snapshot-bytes", {"VELUNE_RELAY_MAX_SNAPSHOT_BYTES"}},
      {"--max-media-bytes", {"VELUNE_RELAY_MAX_MEDIA_BYTES"}},
      {"--threads", {"VELUNE_RELAY_THREADS"}},
      {"--max-connections", {"VELUNE_RELAY_MAX_CONNECTIONS"}},
      {"--wait-seconds", {"VELUNE_RELAY_WAIT_SECONDS"}},
      {"--max-connections-per-address", {"VELUNE_RELAY_MAX_CONNECTIONS_PER_ADDRESS"}},
      {"--max-waits", {"VELUNE_RELAY_MAX_WAITS"}},
      {"--max-waits-per-address", {"VELUNE_RELAY_MAX_WAITS_PER_ADDRESS"}},
      {"--header-seconds", {"VELUNE_RELAY_HEADER_SECONDS"}},
      {"--write-seconds", {"VELUNE_RELAY_WRITE_SECONDS"}},
      {"--drain-seconds", {"VELUNE_RELAY_DRAIN_SECONDS"}},
      {"--max-invitations", {"VELUNE_RELAY_MAX_INVITATIONS"}},
      {"--max-devices", {"VELUNE_RELAY_MAX_DEVICES"}},
      {"--max-space-snapshot-bytes", {"VELUNE_RELAY_MAX_SPACE_SNAPSHOT_BYTES"}},
      {"--max-space-media-bytes", {"VELUNE_RELAY_MAX_SPACE_MEDIA_BYTES"}},
      {"--database", {"VELUNE_RELAY_DATABASE"}},
      {"--env-file", {"VELUNE_RELAY_ENV_FILE"}},
      {"--metrics-listen", {"VELUNE_RELAY_METRICS_LISTEN"}},
      // A flag only: a copy made at every start by a forgotten variable would be a surprise.
      {"--migrate-from-sqlite", {nullptr}},
  };
  bool commandGiven = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      s.command = "help";
      return R::ok(s);
    }
    if (arg.starts_with("--")) {
      std::string name(arg.substr(0, arg.find('=')));
      auto it = options.find(name);
      if (it == options.end()) return R::fail("Option inconnue : " + name + ".");
      if (name.size() < arg.size()) {
        it->second.value = std::string(arg.substr(name.size() + 1));
      } else {
        if (i + 1 >= argc) return R::fail("Valeur manquante après " + name + ".");
        it->second.value = argv[++i];
      }
      it->second.given = true;
      continue;
    }
    if (!commandGiven) {
      if (arg != "serve" && arg != "mint-secret" && arg != "check" && arg != "backup" && arg != "help")
        return R::fail("Commande inconnue : " + std::string(arg) + ".");
      s.command = std::string(arg);
      commandGiven = true;
      continue;
    }
    positional.emplace_back(arg);
  }
  if (s.command == "backup") {
    if (positional.size() != 1) return R::fail("Indique le fichier de la copie : velune-relay backup FICHIER.");
    s.backupFile = positional.front();
  } else if (!positional.empty()) {
    return R::fail("Argument inattendu : " + positional.front() + ".");
  }
  for (auto& [_, o] : options) {
    if (o.given || !o.env) continue;
    if (const char* v = env(o.env); v && *v) {
      o.value = v;
      o.given = true;
    }
  }
  auto value = [&](const char* name) -> const Option& { return options.at(name); };

  if (value("--listen").given && !parseListen(value("--listen").value, s.listenAddress, s.port))
    return R::fail("--listen attend une adresse IP et un port, par exemple 127.0.0.1:8787 (reçu : " +
                   value("--listen").value + ").");
  if (value("--metrics-listen").given) {
    if (!parseListen(value("--metrics-listen").value, s.metricsAddress, s.metricsPort))
      return R::fail("--metrics-listen attend une adresse IP et un port, par exemple 127.0.0.1:9187 (reçu : " +
                     value("--metrics-listen").value + ").");
    s.metrics = true;
  }
  if (value("--env-file").given) s.envFile = value("--env-file").value;
  if (value("--data").given) s.dataDir = value("--data").value;
  if (s.dataDir.empty()) return R::fail("Dossier de données vide.");
  while (s.dataDir.size() > 1 && s.dataDir.back() == '/') s.dataDir.pop_back();
  if (value("--public-url").given) {
    s.publicUrl = value("--public-url").value;
    while (!s.publicUrl.empty() && s.publicUrl.back() == '/') s.publicUrl.pop_back();
    if (!s.publicUrl.starts_with("https://") && !s.publicUrl.starts_with("http://"))
      return R::fail("Adresse publique invalide : elle commence par https:// (ou http:// pour les essais).");
  }
  s.tlsCert = value("--tls-cert").value;
  s.tlsKey = value("--tls-key").value;
  if (s.tlsCert.empty() != s.tlsKey.empty())
    return R::fail("Le certificat TLS et sa clé se donnent ensemble (--tls-cert et --tls-key).");
  struct Limit {
    const char* name;
    std::uint64_t& target;
  };
  for (Limit limit : {Limit{"--max-snapshot-bytes", s.limits.snapshot}, Limit{"--max-media-bytes", s.limits.media}}) {
    const Option& o = value(limit.name);
    if (!o.given) continue;
    auto n = parseNumber<std::uint64_t>(o.value, 1024, std::uint64_t{1} << 32);
    if (!n) return R::fail(std::string("Limite invalide pour ") + limit.name + " : " + o.value + " octets.");
    limit.target = *n;
  }
  if (value("--threads").given) {
    auto n = parseNumber<unsigned>(value("--threads").value, 1, 64);
    if (!n) return R::fail("Nombre de fils invalide : " + value("--threads").value + " (de 1 à 64).");
    s.threads = *n;
  }
  struct Quota {
    const char* name;
    std::int64_t min;
    std::int64_t& target;
  };
  for (Quota q : {Quota{"--max-devices", 2, s.quotas.devices}, Quota{"--max-invitations", 1, s.quotas.invitations},
                  Quota{"--max-space-snapshot-bytes", 1024, s.quotas.snapshotBytes},
                  Quota{"--max-space-media-bytes", 1024, s.quotas.mediaBytes}}) {
    const Option& o = value(q.name);
    if (!o.given) continue;
    auto n = parseNumber<std::int64_t>(o.value, q.min, std::int64_t{1} << 50);
    if (!n) return R::fail(std::string("Quota invalide pour ") + q.name + " : " + o.value + ".");
    q.target = *n;
  }
  if (value("--wait-seconds").given) {
    auto n = parseNumber<unsigned>(value("--wait-seconds").value, 1, 300);
    if (!n) return R::fail("Durée d'attente invalide : " + value("--wait-seconds").value + " (de 1 à 300 secondes).");
    s.waitSeconds = *n;
  }
  if (value("--max-connections").given) {
    auto n = parseNumber<std::size_t>(value("--max-connections").value, 8, 1'000'000);
    if (!n)
      return R::fail("Nombre de connexions invalide : " + value("--max-connections").value + " (de 8 à 1000000).");
    s.maxConnections = *n;
  }
  if (value("--database").given) {
    s.database = value("--database").value;
    if (!s.database.starts_with("postgresql://") && !s.database.starts_with("postgres://"))
      return R::fail(
          "L'adresse de la base doit commencer par postgresql:// (par exemple "
          "postgresql://velune@/velune?host=/run/postgresql).");
  }
  if (value("--migrate-from-sqlite").given) {
    s.migrateFrom = value("--migrate-from-sqlite").value;
    while (s.migrateFrom.size() > 1 && s.migrateFrom.back() == '/') s.migrateFrom.pop_back();
    if (s.migrateFrom.empty()) return R::fail("Dossier SQLite à copier vide.");
    if (s.database.empty())
      return R::fail("--migrate-from-sqlite copie vers une base PostgreSQL : donne aussi --database postgresql://….");
  }
  if (value("--max-connections-per-address").given) {
    auto n = parseNumber<std::size_t>(value("--max-connections-per-address").value, 0, 1'000'000);
    if (!n)
      return R::fail("Nombre de connexions par adresse invalide : " + value("--max-connections-per-address").value +
                     " (de 0 à 1000000).");
    s.maxConnectionsPerAddress = *n;
  }
  struct Count {
    const char* name;
    std::size_t min, max;
    std::size_t& target;
    const char* what;
  };
  for (Count n : {Count{"--max-waits", 1, 1'000'000, s.maxWaits, "Nombre d'attentes invalide"},
                  Count{"--max-waits-per-address", 0, 1'000'000, s.maxWaitsPerAddress,
                        "Nombre d'attentes par adresse invalide"}}) {
    const Option& o = value(n.name);
    if (!o.given) continue;
    auto v = parseNumber<std::size_t>(o.value, n.min, n.max);
    if (!v)
      return R::fail(std::string(n.what) + " : " + o.value + " (de " + std::to_string(n.min) + " à " +
                     std::to_string(n.max) + ").");
    n.target = *v;
  }
  struct Seconds {
    const char* name;
    unsigned max;
    unsigned& target;
    const char* what;
  };
  for (Seconds d : {Seconds{"--header-seconds", 300, s.headerSeconds, "Délai d'en-tête invalide"},
                    Seconds{"--write-seconds", 3600, s.writeSeconds, "Délai d'écriture invalide"},
                    Seconds{"--drain-seconds", 3600, s.drainSeconds, "Délai d'arrêt invalide"}}) {
    const Option& o = value(d.name);
    if (!o.given) continue;
    auto v = parseNumber<unsigned>(o.value, 1, d.max);
    if (!v) return R::fail(std::string(d.what) + " : " + o.value + " (de 1 à " + std::to_string(d.max) + " secondes).");
    d.target = *v;
  }
  if (const char* secret = env("VELUNE_RELAY_BOOTSTRAP_SECRET"); secret && *secret) {
    s.bootstrapSecret = secret;
    if (s.bootstrapSecret.size() < 20 || s.bootstrapSecret.size() > 512)
      return R::fail("VELUNE_RELAY_BOOTSTRAP_SECRET doit compter de 20 à 512 caractères.");
  }
  return R::ok(s);
}

std::string publicUrlFor(const Settings& s, unsigned short boundPort) {
  if (!s.publicUrl.empty()) return s.publicUrl;
  std::string host = s.listenAddress.find(':') != std::string::npos ? "[" + s.listenAddress + "]" : s.listenAddress;
  return (s.tlsCert.empty() ? "http://" : "https://") + host + ":" + std::to_string(boundPort);
}

std::string usageText() {
  return R"(Utilisation : velune-relay [COMMANDE] [OPTIONS]

Commandes :
  serve            sert le relais (par défaut)
  mint-secret      crée un nouveau secret d'activation pour un autre Velune (--public-url la première fois)
  check            vérifie l'intégrité de la base de données
  backup FICHIER   copie la base SQLite, même pendant que le relais tourne (PostgreSQL : pg_dump)

Options (variable d'environnement entre parenthèses) :
  --listen IP:PORT            adresse d'écoute, 127.0.0.1:8787 par défaut ([::]:8787 en IPv6) (VELUNE_RELAY_LISTEN)
  --data DOSSIER              dossier des données, ./velune-relay-data par défaut (VELUNE_RELAY_DATA)
  --public-url URL            adresse publique du relais, écrite dans relay-info.json (VELUNE_RELAY_PUBLIC_URL)
  --tls-cert FICHIER          certificat TLS (chaîne PEM) : le relais sert alors en HTTPS (VELUNE_RELAY_TLS_CERT)
  --tls-key FICHIER           clé privée PEM du certificat (VELUNE_RELAY_TLS_KEY)
  --max-snapshot-bytes N      taille maximale d'un envoi de snapshot, 33554432 par défaut (VELUNE_RELAY_MAX_SNAPSHOT_BYTES)
  --max-media-bytes N         taille maximale d'une photo chiffrée, 16777216 par défaut (VELUNE_RELAY_MAX_MEDIA_BYTES)
  --threads N                 fils de service, 4 par défaut (VELUNE_RELAY_THREADS)
  --max-connections N         connexions servies à la fois, 512 par défaut (VELUNE_RELAY_MAX_CONNECTIONS)
  --wait-seconds N            attente d'un appareil avant « rien de neuf », 25 par défaut (VELUNE_RELAY_WAIT_SECONDS)
  --max-connections-per-address N   connexions à la fois depuis une même adresse, 64 par défaut, 0 sans limite
                              (VELUNE_RELAY_MAX_CONNECTIONS_PER_ADDRESS)
  --max-waits N               attentes tenues à la fois, au plus 4096 par défaut et toujours sous la limite
                              de fichiers ouverts (VELUNE_RELAY_MAX_WAITS)
  --max-waits-per-address N   attentes à la fois depuis une même adresse, 64 par défaut, 0 sans limite
                              (VELUNE_RELAY_MAX_WAITS_PER_ADDRESS)
  --header-seconds N          délai pour recevoir l'en-tête d'une requête, 30 par défaut (VELUNE_RELAY_HEADER_SECONDS)
  --write-seconds N           délai pour écrire une réponse, 300 par défaut (VELUNE_RELAY_WRITE_SECONDS)
  --drain-seconds N           à l'arrêt (SIGTERM, SIGINT), temps laissé aux requêtes en cours, 30 par défaut
                              (VELUNE_RELAY_DRAIN_SECONDS)
  --max-devices N             appareils non révoqués par Velune, 32 par défaut (VELUNE_RELAY_MAX_DEVICES)
  --max-invitations N         invitations gardées à la fois par Velune, 64 par défaut (VELUNE_RELAY_MAX_INVITATIONS)
  --max-space-snapshot-bytes N   place des snapshots d'un Velune, 268435456 par défaut
                              (VELUNE_RELAY_MAX_SPACE_SNAPSHOT_BYTES)
  --max-space-media-bytes N   place des photos d'un Velune, 4294967296 par défaut (VELUNE_RELAY_MAX_SPACE_MEDIA_BYTES)
  --database postgresql://…   garde tout dans cette base PostgreSQL, partageable par plusieurs relais,
                              au lieu de SQLite dans le dossier des données (VELUNE_RELAY_DATABASE)
  --metrics-listen IP:PORT    sert les métriques Prometheus (/metrics) sur cette adresse, à part de celle
                              des appareils ; aucune par défaut (VELUNE_RELAY_METRICS_LISTEN)
  --env-file FICHIER          fichier de réglages NOM=valeur lu par le service et chaque commande,
                              /etc/velune-relay/relay.env par défaut ; options et environnement
                              l'emportent sur lui (VELUNE_RELAY_ENV_FILE)
  --migrate-from-sqlite DOSSIER   copie les données du relais SQLite de DOSSIER dans la base --database,
                              vérifie la copie puis s'arrête

Variable seule :
  VELUNE_RELAY_BOOTSTRAP_SECRET   secret d'activation choisi par l'opérateur (20 caractères au moins) ;
                                  sans elle, le premier démarrage en tire un et l'écrit dans relay-info.json.
)";
}

}  // namespace velune::relay
