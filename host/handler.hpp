// The one request handler of the host: security headers, the loopback Host check, routing to the
// vault API, the heartbeat, the liveness stream, the host's proof, the index page with its injected
// configuration and the static tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host.hpp"
#include "http_server.hpp"
#include "result.hpp"
#include "static_files.hpp"

namespace velune {

// The script placed after the first bare <head>, with both configurations filled in.
std::string injectedScript(std::string_view session);
// The index page with the script injected; an error when the tree has no index.html.
Result<std::string> indexHTML(const Tree& tree, std::string_view session);

http::Response handleRequest(Host& host, const Tree& tree, http::Request& req);

// The server's own answers (413, 400, 500), plain text with the headers every answer carries.
http::Response refusalAnswer(http::bhttp::status status, const http::Request::header_type& header);

// Adds the headers every answer carries.
void addSecurityHeaders(http::Response& res);

}  // namespace velune
