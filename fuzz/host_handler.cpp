// The host's one request handler, request bytes in and answer out: the Host, Origin and
// Sec-Fetch-Site checks, the session token, the vault routes over a vault in a temporary folder, the
// index page and static files with ranges, listings and redirects. Session token: "jeton-de-session".
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "handler.hpp"
#include "percent.hpp"
#include "requests.hpp"

using namespace velune;
namespace fs = std::filesystem;
namespace bhttp = http::bhttp;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

const char kIndex[] = "<!doctype html><html lang=\"fr\"><head><title>Velune</title></head><body></body></html>";
const char kScript[] = "import './vue.js';\nconsole.log('Bonjour Quenda');\n";
const char kStyle[] = "body{margin:0}\n";
const unsigned char kPhoto[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const EmbeddedFile kFiles[] = {
    {"assets/app.js", kScript, sizeof kScript - 1},
    {"assets/img/photo", reinterpret_cast<const char*>(kPhoto), sizeof kPhoto},
    {"assets/style.css", kStyle, sizeof kStyle - 1},
    {"docs/index.html", kIndex, sizeof kIndex - 1},
    {"index.html", kIndex, sizeof kIndex - 1},
};

struct Fixture {
  fs::path dir;
  Host host;
  Tree tree{kFiles};

  Fixture() {
    dir = fs::temp_directory_path() / ("velune-fuzz-host-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The protection key goes to this folder, not the user's.
    ::setenv("LOCALAPPDATA", dir.c_str(), 1);
    host.session = "jeton-de-session";
    host.vaultPath = dir / "secure-vault.json";
  }
  ~Fixture() { fs::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture f;
  // Each input starts on a locked, empty vault; its own requests may open and fill it.
  f.host.vaultOpen = false;
  f.host.entropy.clear();
  std::error_code ignored;
  fs::remove(f.host.vaultPath, ignored);

  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::forEachRequest(
      bytes, [](const http::Request::header_type&) { return std::uint64_t{1} << 20; },
      [&](http::Request& req) {
        const bool ourHost = req[bhttp::field::host] == kHostHeader;
        const bool sameOrigin = req["Sec-Fetch-Site"] != "cross-site" && req["Sec-Fetch-Site"] != "same-site";
        const bool withSession = req["X-Velune-Session"] == f.host.session;
        auto path = percentDecode(req.target().substr(0, req.target().find('?')));
        const bool secretRoute = path && path->starts_with("/__vl/v1/secret/");
        auto res = handleRequest(f.host, f.tree, req);
        const unsigned status = res.result_int();
        // Nothing a client sends makes the host fail, and nothing is served to another host name or
        // another site, nor a secret without the session.
        require(status != 500);
        if (status < 300) require(ourHost && sameOrigin);
        if (secretRoute && status < 300) require(withSession);
        require(res["X-Content-Type-Options"] == "nosniff");
      });
  return 0;
}
