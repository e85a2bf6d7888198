// What every host API handler shares: the JSON reply form and the authorisation rule.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "host.hpp"
#include "http_server.hpp"

namespace velune {

// The value as JSON (keys ascending, "<", ">", "&" escaped) plus a line feed, never cached.
http::Response writeJSON(const http::Request& req, http::bhttp::status status, const nlohmann::json& value);
http::Response jsonError(const http::Request& req, http::bhttp::status status, std::string_view message);

// The Origin, when present and not empty, is ours.
bool sameOrigin(const http::Request& req);

// The session header equals the token exactly and the request is of our origin.
bool authorize(const Host& host, const http::Request& req);

}  // namespace velune
