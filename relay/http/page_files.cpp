#include "http/page_files.hpp"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <zlib.h>

#include "base64.hpp"
#include "build_config.hpp"
#include "crypto.hpp"
#include "percent.hpp"

namespace velune::relay {
namespace {

namespace bhttp = http::bhttp;
namespace fs = std::filesystem;

std::string_view typeFor(std::string_view name) {
  static const std::map<std::string_view, std::string_view> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".webmanifest", "application/manifest+json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".webp", "image/webp"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  };
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return "application/octet-stream";
  auto found = types.find(name.substr(dot));
  return found == types.end() ? "application/octet-stream" : found->second;
}

// Files whose name carries a digest of their bytes ("icon-192.3f9a21c04b.png") never change under
// that name: browsers may keep them for a year without asking. Everything else is revalidated.
bool fingerprinted(const std::string& name) {
  static const std::regex shape(R"(\.[0-9a-f]{10}\.[a-z0-9]+$)");
  return std::regex_search(name, shape);
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      // Kept out of the script's text so no value can close the script element.
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// The page's build configuration, as the host gives it, with this relay as the default.
std::string configScript(const std::string& relayUrl) {
  std::string relay = relayUrl.empty() ? "location.origin" : jsonString(relayUrl);
  return "window.VELUNE_BUILD_CONFIG=Object.freeze({relayUrl:" + relay + ",version:" + jsonString(build::kBuildLabel) +
         "});";
}

std::string contentPolicy(const std::string& script) {
  const std::string hash = b64Encode(sha256(script), B64::Standard);
  const std::size_t pad = (4 - hash.size() % 4) % 4;
  // Photos and pictures the couple links come as blob:, data: or https: addresses; a relay the
  // couple picks in the sharing panel may live elsewhere over HTTPS.
  return "default-src 'none'; script-src 'self' 'sha256-" + hash + std::string(pad, '=') +
         "'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; font-src 'self'; "
         "connect-src 'self' https:; worker-src 'self'; manifest-src 'self'; media-src 'self' blob:; "
         "form-action 'self'; base-uri 'none'; frame-ancestors 'none'; object-src 'none'";
}

void addPageHeaders(http::Response& res, const std::string& csp) {
  res.set("Content-Security-Policy", csp);
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Referrer-Policy", "no-referrer");
  res.set("Permissions-Policy", "camera=(), microphone=(), geolocation=(), payment=(), usb=()");
  res.set("Cross-Origin-Opener-Policy", "same-origin");
  res.set("Cross-Origin-Resource-Policy", "same-origin");
}

std::optional<std::string> readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

bool compressible(std::string_view type) {
  return type.starts_with("text/") || type.starts_with("application/json") ||
         type.starts_with("application/manifest+json") || type == "image/svg+xml";
}

// gzip at the highest level: done once per file at start, it spares phones a third of the bytes.
std::string gzip(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return done == Z_STREAM_END ? out : std::string();
}

bool takesGzip(std::string_view acceptEncoding) {
  std::size_t at = 0;
  while (at < acceptEncoding.size()) {
    auto end = acceptEncoding.find(',', at);
    auto item = acceptEncoding.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.starts_with("gzip") && item.find("q=0") == std::string_view::npos) {
      auto rest = item.substr(4);
      if (rest.empty() || rest.front() == ';' || rest.front() == ' ') return true;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

bool listedIn(std::string_view header, std::string_view etag) {
  if (header == "*") return true;
  std::size_t at = 0;
  while (at < header.size()) {
    auto end = header.find(',', at);
    auto item = header.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == etag) return true;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

Result<PageFiles> PageFiles::load(const std::string& dir, const std::string& relayUrl) {
  using R = Result<PageFiles>;
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    return R::fail("--serve-page : le dossier " + dir +
                   " n'existe pas (celui de la page construite, build/linux/web).");
  PageFiles pages;
  // Symbolic links are not followed: only what lies in the folder itself is served.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& entry = *it;
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), dir).generic_string();
    if (name.starts_with('.') || name.find("/.") != std::string::npos) continue;
    auto bytes = readAll(entry.path());
    if (!bytes) return R::fail("--serve-page : impossible de lire " + entry.path().string() + ".");
    File file{std::move(*bytes), std::string(typeFor(name)), "", fingerprinted(name), "", ""};
    pages.files_.emplace(std::move(name), std::move(file));
  }
  if (ec) return R::fail("--serve-page : impossible de parcourir " + dir + " : " + ec.message() + ".");
  auto index = pages.files_.find("index.html");
  if (index == pages.files_.end())
    return R::fail("--serve-page : " + dir + " ne contient pas de page construite (index.html manquant).");
  const std::string script = configScript(relayUrl);
  auto head = index->second.bytes.find("<head>");
  if (head == std::string::npos) return R::fail("--serve-page : l'index.html de " + dir + " n'a pas de balise <head>.");
  index->second.bytes.insert(head + 6, "<script>" + script + "</script>");
  for (auto& [name, file] : pages.files_) {
    const std::string tag = b64Encode(sha256(file.bytes), B64::Url).substr(0, 27);
    file.etag = "\"" + tag + "\"";
    if (!compressible(file.type)) continue;
    std::string packed = gzip(file.bytes);
    if (packed.empty() || packed.size() >= file.bytes.size()) continue;
    file.gzipped = std::move(packed);
    file.gzipEtag = "\"" + tag + "-gz\"";
  }
  pages.csp_ = contentPolicy(script);
  return R::ok(std::move(pages));
}

bool PageFiles::serves(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  // The API's own paths stay the API's: devices under /v1/, the operator's probes at the root.
  return !path.starts_with("/v1/") && path != "/v1" && path != "/healthz" && path != "/readyz";
}

http::Response PageFiles::handle(const http::Request& req) const {
  const unsigned v = req.version();
  auto plain = [&](bhttp::status status, std::string text) {
    auto res = http::makeResponse(v, status, "text/plain; charset=utf-8", std::move(text));
    res.set(bhttp::field::cache_control, "no-store");
    addPageHeaders(res, csp_);
    return res;
  };
  if (req.method() != bhttp::verb::get && req.method() != bhttp::verb::head) {
    auto res = plain(bhttp::status::method_not_allowed, "Méthode refusée : la page se lit avec GET ou HEAD.\n");
    res.set(bhttp::field::allow, "GET, HEAD");
    return res;
  }
  std::string_view target = req.target();
  target = target.substr(0, target.find_first_of("?#"));
  auto path = percentDecode(target);
  const File* file = nullptr;
  if (path && path->starts_with('/')) {
    auto found = files_.find(*path == "/" ? std::string_view("index.html") : std::string_view(*path).substr(1));
    if (found != files_.end()) file = &found->second;
  }
  if (!file) return plain(bhttp::status::not_found, "Page introuvable.\n");

  // A revalidation that matches is answered without the bytes; HEAD gets the length alone.
  const bool packed = !file->gzipped.empty() && takesGzip(req[bhttp::field::accept_encoding]);
  const std::string& bytes = packed ? file->gzipped : file->bytes;
  const std::string& etag = packed ? file->gzipEtag : file->etag;
  const bool fresh = listedIn(req[bhttp::field::if_none_match], etag);
  http::Response res{fresh ? bhttp::status::not_modified : bhttp::status::ok, v};
  if (!fresh) {
    res.set(bhttp::field::content_type, file->type);
    if (packed) res.set(bhttp::field::content_encoding, "gzip");
    if (req.method() == bhttp::verb::get) res.body() = http::Payload::fixed(bytes);
    res.content_length(bytes.size());
  }
  if (!file->gzipped.empty()) res.set(bhttp::field::vary, "Accept-Encoding");
  res.set(bhttp::field::etag, etag);
  res.set(bhttp::field::cache_control, file->immutable ? "public, max-age=31536000, immutable" : "no-cache");
  addPageHeaders(res, csp_);
  return res;
}

}  // namespace velune::relay
