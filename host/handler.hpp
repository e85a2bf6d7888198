// The one request handler of the host: security headers, the loopback Host check, routing to the
// vault API, the heartbeat, the index page with its injected configuration and the static tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host.hpp"
#include "http_server.hpp"
#include "result.hpp"
#include "static_files.hpp"

namespace velune {

// Percent-decodes a URL path; nullopt for a malformed escape.
std::optional<std::string> decodePath(std::string_view raw);

// The script placed after the first bare <head>, with both configurations filled in.
std::string injectedScript(std::string_view session);
// The index page with the script injected; an error when the tree has no index.html.
Result<std::string> indexHTML(const Tree& tree, std::string_view session);

http::Response handleRequest(Host& host, const Tree& tree, http::Request& req);

// Adds the two headers every answer carries.
void addSecurityHeaders(http::Response& res);

}  // namespace velune
