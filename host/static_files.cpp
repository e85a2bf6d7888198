#include "static_files.hpp"

#include <algorithm>
#include <cstdio>

#include "base64.hpp"
#include "crypto.hpp"

namespace velune {
namespace bhttp = http::bhttp;

namespace {

constexpr std::string_view kNotFound = "404 page not found\n";

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string htmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Percent-encodes everything outside the unreserved set and "/".
std::string pathEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Lexical cleaning: collapses "//" and ".", resolves "..", keeps the leading "/".
std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    auto part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

bool hasDotDot(std::string_view path) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = path.size();
    if (path.substr(i, j - i) == "..") return true;
    i = j + 1;
  }
  return false;
}

std::optional<std::uint64_t> parseNumber(std::string_view s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string contentRange(const ByteRange& r, std::uint64_t size) {
  return "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) + "/" + std::to_string(size);
}

http::Response plain(const http::Request& req, bhttp::status status, std::string body) {
  auto res = http::makeResponse(req.version(), status, "text/plain; charset=utf-8", std::move(body));
  res.set("X-Content-Type-Options", "nosniff");
  return res;
}

http::Response redirect(const http::Request& req, std::string location) {
  auto target = req.target();
  if (auto q = target.find('?'); q != std::string_view::npos) location.append(target.substr(q));
  http::Response res{bhttp::status::moved_permanently, req.version()};
  res.set(bhttp::field::location, location);
  res.prepare_payload();
  return res;
}

http::Response serveBytes(const http::Request& req, std::string_view bytes, const std::string& type) {
  std::uint64_t size = bytes.size();
  RangeError error = RangeError::None;
  std::vector<ByteRange> ranges;
  // Without a validator an If-Range can never match, so such a request gets the whole file.
  if (auto range = req[bhttp::field::range]; !range.empty() && req[bhttp::field::if_range].empty())
    ranges = parseRanges(range, size, error);
  if (error != RangeError::None) {
    auto res = plain(req, bhttp::status::range_not_satisfiable,
                     error == RangeError::NoOverlap ? "invalid range: failed to overlap\n" : "invalid range\n");
    if (error == RangeError::NoOverlap) res.set(bhttp::field::content_range, "bytes */" + std::to_string(size));
    return res;
  }
  http::Response res{bhttp::status::ok, req.version()};
  res.set(bhttp::field::accept_ranges, "bytes");
  if (ranges.size() == 1) {
    res.result(bhttp::status::partial_content);
    res.set(bhttp::field::content_type, type);
    res.set(bhttp::field::content_range, contentRange(ranges[0], size));
    res.body() = http::Payload::fixed(bytes.substr(ranges[0].start, ranges[0].length));
  } else if (ranges.size() > 1) {
    std::string boundary;
    for (unsigned char c : randomBytes(15).value_or(std::string(15, 'v'))) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", c);
      boundary += hex;
    }
    std::string body;
    for (const auto& r : ranges) {
      body +=
          "--" + boundary + "\r\nContent-Range: " + contentRange(r, size) + "\r\nContent-Type: " + type + "\r\n\r\n";
      body.append(bytes.substr(r.start, r.length));
      body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    res.result(bhttp::status::partial_content);
    res.set(bhttp::field::content_type, "multipart/byteranges; boundary=" + boundary);
    res.body() = std::move(body);
  } else {
    res.set(bhttp::field::content_type, type);
    res.body() = http::Payload::fixed(bytes);
  }
  res.prepare_payload();
  return res;
}

}  // namespace

Tree::Tree(std::span<const EmbeddedFile> files) {
  dirs_[""];
  for (const auto& f : files) {
    std::string path = f.path;
    files_[path] = &f;
    // Register the file in its folder and every folder in its parent, up to the root.
    std::string child = path;
    for (;;) {
      size_t slash = child.rfind('/');
      std::string parent = slash == std::string::npos ? "" : child.substr(0, slash);
      std::string name = slash == std::string::npos ? child : child.substr(slash + 1);
      bool isDir = child != path;
      auto [it, fresh] = dirs_.try_emplace(parent);
      it->second.insert(isDir ? name + "/" : name);
      if (parent.empty() || !fresh) break;
      child = parent;
    }
  }
}

const EmbeddedFile* Tree::file(std::string_view name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : it->second;
}

bool Tree::isDir(std::string_view name) const { return dirs_.find(name) != dirs_.end(); }

std::vector<std::string> Tree::list(std::string_view name) const {
  auto it = dirs_.find(name);
  if (it == dirs_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

std::string_view typeForExtension(std::string_view ext) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {".avif", "image/avif"},
      {".css", "text/css; charset=utf-8"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".ico", "image/vnd.microsoft.icon"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".webmanifest", "application/manifest+json"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".xml", "text/xml; charset=utf-8"},
  };
  auto it = kTypes.find(lower(ext));
  return it == kTypes.end() ? std::string_view{} : std::string_view{it->second};
}

std::string_view extensionOf(std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  if (path.find_first_of("/\\", dot) != std::string_view::npos) return {};
  return path.substr(dot);
}

std::string sniffType(std::string_view bytes) {
  auto head = bytes.substr(0, 512);
  auto starts = [&](std::string_view sig) { return head.substr(0, sig.size()) == sig; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xff\xd8\xff")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (head.size() >= 12 && starts("RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
  if (starts("%PDF-")) return "application/pdf";
  if (starts(std::string_view("\0asm", 4))) return "application/wasm";
  auto text = trim(head);
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  auto lowered = lower(text.substr(0, 14));
  if (lowered.starts_with("<!doctype html") || lowered.starts_with("<html") || lowered.starts_with("<head") ||
      lowered.starts_with("<body"))
    return "text/html; charset=utf-8";
  if (lowered.starts_with("<?xml")) return "text/xml; charset=utf-8";
  for (unsigned char c : head)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b) return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

std::vector<ByteRange> parseRanges(std::string_view header, std::uint64_t size, RangeError& error) {
  error = RangeError::None;
  constexpr std::string_view kPrefix = "bytes=";
  if (header.substr(0, kPrefix.size()) != kPrefix) {
    error = RangeError::Invalid;
    return {};
  }
  std::vector<ByteRange> ranges;
  bool noOverlap = false;
  header.remove_prefix(kPrefix.size());
  size_t i = 0;
  while (i <= header.size()) {
    size_t j = header.find(',', i);
    if (j == std::string_view::npos) j = header.size();
    auto part = trim(header.substr(i, j - i));
    i = j + 1;
    if (part.empty()) continue;
    size_t dash = part.find('-');
    if (dash == std::string_view::npos) {
      error = RangeError::Invalid;
      return {};
    }
    auto first = trim(part.substr(0, dash)), last = trim(part.substr(dash + 1));
    if (first.empty()) {
      // Suffix form: the last n bytes.
      auto n = parseNumber(last);
      if (!n) {
        error = RangeError::Invalid;
        return {};
      }
      if (*n == 0 || size == 0) {
        noOverlap = true;
        continue;
      }
      std::uint64_t len = std::min(*n, size);
      ranges.push_back({size - len, len});
      continue;
    }
    auto start = parseNumber(first);
    if (!start) {
      error = RangeError::Invalid;
      return {};
    }
    if (*start >= size) {
      noOverlap = true;
      continue;
    }
    std::uint64_t end = size - 1;
    if (!last.empty()) {
      auto e = parseNumber(last);
      if (!e || *start > *e) {
        error = RangeError::Invalid;
        return {};
      }
      end = std::min(*e, size - 1);
    }
    ranges.push_back({*start, end - *start + 1});
  }
  if (noOverlap && ranges.empty()) {
    error = RangeError::NoOverlap;
    return {};
  }
  // Ranges adding up to more than the file are cheaper to answer with the file itself.
  std::uint64_t total = 0;
  for (const auto& r : ranges) total += r.length;
  if (total > size) return {};
  return ranges;
}

http::Response serveStatic(const Tree& tree, const http::Request& req, std::string_view path) {
  if (hasDotDot(path)) return plain(req, bhttp::status::bad_request, "invalid URL path\n");
  std::string clean = cleanPath(path);
  std::string name = clean.substr(1);
  bool trailingSlash = path.size() > 1 && path.back() == '/';

  if (const auto* f = tree.file(name)) {
    if (trailingSlash) return redirect(req, pathEscape(clean));
    std::string type(typeForExtension(extensionOf(clean)));
    if (type.empty()) type = sniffType(f->bytes());
    return serveBytes(req, f->bytes(), type);
  }
  if (!tree.isDir(name)) return plain(req, bhttp::status::not_found, std::string(kNotFound));
  if (!trailingSlash && clean != "/") return redirect(req, pathEscape(clean) + "/");
  if (const auto* index = tree.file(name.empty() ? "index.html" : name + "/index.html"))
    return serveBytes(req, index->bytes(), "text/html; charset=utf-8");

  std::string body = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const auto& entry : tree.list(name))
    body += "<a href=\"" + htmlEscape(pathEscape(entry)) + "\">" + htmlEscape(entry) + "</a>\n";
  body += "</pre>\n";
  return http::makeResponse(req.version(), bhttp::status::ok, "text/html; charset=utf-8", std::move(body));
}

}  // namespace velune
