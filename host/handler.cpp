#include "handler.hpp"

#include <nlohmann/json.hpp>

#include "api.hpp"
#include "base64.hpp"
#include "build_config.hpp"
#include "crypto.hpp"
#include "json_text.hpp"
#include "percent.hpp"
#include "vault.hpp"

namespace velune {
namespace bhttp = http::bhttp;

namespace {

constexpr std::string_view kApiPrefix = "/__vl/";
constexpr std::string_view kVaultOpenPath = "/__vl/v1/vault/open";
constexpr std::string_view kSecretPrefix = "/__vl/v1/secret/";
constexpr std::string_view kHeartbeatPath = "/__vl/v1/heartbeat";
constexpr std::string_view kLivePath = "/__vl/v1/live";
constexpr std::string_view kProofPath = "/__vl/v1/proof";
constexpr std::string_view kNonceParam = "nonce=";
constexpr std::size_t kNonceBytes = 32;
constexpr std::string_view kFetchSite = "Sec-Fetch-Site";

http::Response emptyAnswer(const http::Request& req, bhttp::status status) {
  http::Response res{status, req.version()};
  if (status != bhttp::status::no_content) res.prepare_payload();  // a 204 carries no length at all
  return res;
}

http::Response handleHeartbeat(Host& host, const http::Request& req) {
  if (!authorize(host, req)) return emptyAnswer(req, bhttp::status::forbidden);
  {
    std::lock_guard lock(host.mu);
    host.lastBeat = Clock::now();
    host.everBeat = true;
  }
  return emptyAnswer(req, bhttp::status::no_content);
}

// Held by an open liveness stream; its end is the window's last sign of life.
class LiveStream {
 public:
  explicit LiveStream(Host& host) : host_(host) {}
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;
  ~LiveStream() {
    std::lock_guard lock(host_.mu);
    --host_.liveStreams;
    host_.lastBeat = Clock::now();
  }

 private:
  Host& host_;
};

// The stream the page holds open for as long as it lives: the server keeps it past every idle limit
// and the browser closes it with the window, frozen or not.
http::Response handleLive(Host& host, const http::Request& req) {
  if (!authorize(host, req)) return emptyAnswer(req, bhttp::status::forbidden);
  {
    std::lock_guard lock(host.mu);
    if (host.liveStreams >= kMaxLiveStreams) return emptyAnswer(req, bhttp::status::too_many_requests);
    ++host.liveStreams;
    host.lastBeat = Clock::now();
    host.everBeat = true;
  }
  http::Hold hold{kLiveBeatEvery, ":\n\n", std::make_shared<LiveStream>(host)};
  http::Response res{bhttp::status::ok, req.version()};
  res.set(bhttp::field::content_type, "text/event-stream");
  res.set(bhttp::field::cache_control, "no-store");
  res.body() = http::Payload::held(":velune\n\n", std::move(hold));
  return res;
}

// Answers a window's challenge before the window sends anything secret: the HMAC of its fresh nonce
// under the session it was given. Whatever listens on the port after this process ended cannot
// answer it, so the window never asks it anything. The session header is not asked for: it is what
// the window keeps back until the proof.
http::Response handleProof(const Host& host, const http::Request& req, std::string_view query) {
  if (!sameOrigin(req)) return jsonError(req, bhttp::status::forbidden, "Accès refusé.");
  if (req.method() != bhttp::verb::get) return jsonError(req, bhttp::status::method_not_allowed, "Méthode interdite.");
  // Exactly one parameter, 32 bytes in strict unpadded base64url.
  std::optional<std::string> nonce;
  if (query.starts_with(kNonceParam)) nonce = b64Decode(query.substr(kNonceParam.size()), B64::Url);
  if (!nonce || nonce->size() != kNonceBytes) return jsonError(req, bhttp::status::bad_request, "Défi invalide.");
  return writeJSON(req, bhttp::status::ok, {{"proof", b64Encode(hmacSha256(host.session, *nonce), B64::Url)}});
}

http::Response route(Host& host, const Tree& tree, http::Request& req) {
  std::string_view target = req.target();
  auto queryAt = target.find('?');
  std::string_view rawPath = target.substr(0, queryAt);
  std::string_view query = queryAt == std::string_view::npos ? std::string_view() : target.substr(queryAt + 1);
  if (rawPath.empty() || rawPath.front() != '/')
    return http::makeResponse(req.version(), bhttp::status::bad_request, "text/plain; charset=utf-8",
                              "400 Bad Request\n");
  auto path = percentDecode(rawPath);
  if (!path)
    return http::makeResponse(req.version(), bhttp::status::bad_request, "text/plain; charset=utf-8",
                              "400 Bad Request\n");

  bool api = path->starts_with(kApiPrefix);
  // A page on another name that resolves to 127.0.0.1 (DNS rebinding) would be same-origin with
  // us and could read the token from "/": only our own host name is served. A page of another site
  // (another loopback port included) could run our scripts, and read the private content they
  // publish, through a script tag: browsers name such requests in Sec-Fetch-Site.
  auto fetchSite = req[kFetchSite];
  if (req[bhttp::field::host] != kHostHeader || fetchSite == "cross-site" || fetchSite == "same-site") {
    if (*path == kVaultOpenPath || path->starts_with(kSecretPrefix))
      return jsonError(req, bhttp::status::forbidden, "Accès refusé.");
    return emptyAnswer(req, bhttp::status::forbidden);
  }

  if (api) {
    if (*path == kVaultOpenPath) return handleVaultOpen(host, req);
    if (path->starts_with(kSecretPrefix))
      return handleSecret(host, req, std::string_view(*path).substr(kSecretPrefix.size()));
    if (*path == kHeartbeatPath) return handleHeartbeat(host, req);
    if (*path == kLivePath) return handleLive(host, req);
    if (*path == kProofPath) return handleProof(host, req, query);
    return http::makeResponse(req.version(), bhttp::status::not_found, "text/plain; charset=utf-8",
                              "404 page not found\n");
  }
  if (*path == "/" || *path == "/index.html") {
    auto html = indexHTML(tree, host.session);
    if (!html)
      return http::makeResponse(req.version(), bhttp::status::internal_server_error, "text/plain; charset=utf-8",
                                html.error() + "\n");
    auto res =
        http::makeResponse(req.version(), bhttp::status::ok, "text/html; charset=utf-8", std::move(html.value()));
    res.set(bhttp::field::cache_control, "no-store");
    return res;
  }
  auto res = serveStatic(tree, req, *path);
  res.set(bhttp::field::cache_control, "no-cache");
  return res;
}

}  // namespace

std::string injectedScript(std::string_view session) {
  nlohmann::ordered_json hostConfig = {
      {"platform", "windows"}, {"secure", true}, {"session", session}, {"version", build::kHostVersion}};
  nlohmann::ordered_json buildConfig = {{"relayUrl", build::kRelayUrl}, {"version", build::kBuildLabel}};
  return "<script>window.VELUNE_WINDOWS_HOST=" + jsonSafeDump(hostConfig) +
         ";window.VELUNE_BUILD_CONFIG=" + jsonSafeDump(buildConfig) + ";</script>";
}

Result<std::string> indexHTML(const Tree& tree, std::string_view session) {
  const auto* index = tree.file("index.html");
  if (!index) return Result<std::string>::fail("open index.html: file does not exist");
  std::string html(index->bytes());
  if (auto at = html.find("<head>"); at != std::string::npos) html.insert(at + 6, injectedScript(session));
  return Result<std::string>::ok(std::move(html));
}

void addSecurityHeaders(http::Response& res) {
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "no-referrer");
  res.set("Cross-Origin-Resource-Policy", "same-origin");
}

http::Response refusalAnswer(bhttp::status status, const http::Request::header_type& header) {
  std::string reason = status == bhttp::status::payload_too_large ? "Request Entity Too Large"
                                                                  : std::string(bhttp::obsolete_reason(status));
  std::string text = std::to_string(static_cast<unsigned>(status)) + " " + reason;
  auto res = http::makeResponse(header.version(), status, "text/plain; charset=utf-8", text + "\n");
  addSecurityHeaders(res);
  return res;
}

http::Response handleRequest(Host& host, const Tree& tree, http::Request& req) {
  auto res = route(host, tree, req);
  addSecurityHeaders(res);
  return res;
}

}  // namespace velune
