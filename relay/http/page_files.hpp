// The built page tree served at the relay's own address, when the operator asks (--serve-page): a
// phone opens the relay, gets the page in the plain-browser setting with this relay as its default,
// and joins with the code alone. The tree is read once at start; nothing on disk is looked up after.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "http_server.hpp"
#include "result.hpp"

namespace velune::relay {

class PageFiles {
 public:
  // `dir`: the built tree (index.html at its root). `relayUrl`: the address the page is given as its
  // default relay; empty means the page's own origin, which is the relay's address however it is
  // reached (directly or through a proxy).
  static Result<PageFiles> load(const std::string& dir, const std::string& relayUrl);

  // Whether a request goes to the page rather than the API: everything but /v1/ and the probes.
  static bool serves(std::string_view target);
  // Answers GET and HEAD from the tree; anything else is refused in French.
  http::Response handle(const http::Request& req) const;

  std::size_t fileCount() const { return files_.size(); }

 private:
  struct File {
    std::string bytes;
    std::string type;
    std::string etag;
    bool immutable = false;
    // The same bytes gzip-compressed, for clients that take it; empty when it would not be smaller.
    std::string gzipped;
    std::string gzipEtag;
  };
  std::map<std::string, File, std::less<>> files_;
  std::string csp_;
};

}  // namespace velune::relay
