#include "api.hpp"

#include "crypto.hpp"
#include "json_text.hpp"

namespace velune {

http::Response writeJSON(const http::Request& req, http::bhttp::status status, const nlohmann::json& value) {
  auto res = http::makeResponse(req.version(), status, "application/json; charset=utf-8", jsonSafeDump(value) + "\n");
  res.set(http::bhttp::field::cache_control, "no-store");
  return res;
}

http::Response jsonError(const http::Request& req, http::bhttp::status status, std::string_view message) {
  return writeJSON(req, status, nlohmann::json{{"error", message}});
}

bool sameOrigin(const http::Request& req) {
  auto origin = req.find(http::bhttp::field::origin);
  return origin == req.end() || origin->value().empty() || origin->value() == kOrigin;
}

bool authorize(const Host& host, const http::Request& req) {
  auto session = req.find("X-Velune-Session");
  if (session == req.end() || !constantTimeEqual(session->value(), host.session)) return false;
  return sameOrigin(req);
}

}  // namespace velune
