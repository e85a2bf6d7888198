#include "handler.hpp"

#include <nlohmann/json.hpp>

#include "api.hpp"
#include "build_config.hpp"
#include "json_text.hpp"
#include "vault.hpp"

namespace velune {
namespace bhttp = http::bhttp;

namespace {

constexpr std::string_view kApiPrefix = "/__vl/";
constexpr std::string_view kVaultOpenPath = "/__vl/v1/vault/open";
constexpr std::string_view kSecretPrefix = "/__vl/v1/secret/";
constexpr std::string_view kHeartbeatPath = "/__vl/v1/heartbeat";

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

http::Response route(Host& host, const Tree& tree, http::Request& req) {
  std::string_view target = req.target();
  std::string_view rawPath = target.substr(0, target.find('?'));
  if (rawPath.empty() || rawPath.front() != '/')
    return http::makeResponse(req.version(), bhttp::status::bad_request, "text/plain; charset=utf-8",
                              "400 Bad Request\n");
  auto path = decodePath(rawPath);
  if (!path)
    return http::makeResponse(req.version(), bhttp::status::bad_request, "text/plain; charset=utf-8",
                              "400 Bad Request\n");

  bool api = path->starts_with(kApiPrefix);
  // A page on another name that resolves to 127.0.0.1 (DNS rebinding) would be same-origin with
  // us and could read the token from "/": only our own host name is served.
  if (req[bhttp::field::host] != kHostHeader) {
    if (*path == kVaultOpenPath || path->starts_with(kSecretPrefix))
      return jsonError(req, bhttp::status::forbidden, "Accès refusé.");
    return emptyAnswer(req, bhttp::status::forbidden);
  }

  if (api) {
    if (*path == kVaultOpenPath) return handleVaultOpen(host, req);
    if (path->starts_with(kSecretPrefix))
      return handleSecret(host, req, std::string_view(*path).substr(kSecretPrefix.size()));
    if (*path == kHeartbeatPath) return handleHeartbeat(host, req);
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

std::optional<std::string> decodePath(std::string_view raw) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out += raw[i];
      continue;
    }
    if (i + 2 >= raw.size()) return std::nullopt;
    int hi = hex(raw[i + 1]), lo = hex(raw[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string injectedScript(std::string_view session) {
  nlohmann::ordered_json hostConfig = {
      {"platform", "windows"}, {"secure", true}, {"session", session}, {"version", build::kHostVersion}};
  nlohmann::ordered_json buildConfig = {{"relayUrl", build::kRelayUrl}, {"version", build::kBuildLabel}};
  return "<script>window.VELUNE_WINDOWS_HOST=" + jsonSafeDump(hostConfig) +
         ";window.VELUNE_BUILD_CONFIG=" + jsonSafeDump(buildConfig) +
         ";setInterval(()=>fetch('/__vl/v1/heartbeat',{method:'POST',headers:{'X-Velune-Session':"
         "window.VELUNE_WINDOWS_HOST.session}}).catch(()=>{}),5000);</script>";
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
}

http::Response handleRequest(Host& host, const Tree& tree, http::Request& req) {
  auto res = route(host, tree, req);
  addSecurityHeaders(res);
  return res;
}

}  // namespace velune
