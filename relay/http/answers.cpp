#include "http/answers.hpp"

#include "ops/counters.hpp"

namespace velune::relay {
namespace {

namespace bhttp = http::bhttp;

constexpr const char* kJsonType = "application/json; charset=utf-8";

void addCommon(http::Response& res) {
  addCors(res);
  res.set(bhttp::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
}

}  // namespace

void addCors(http::Response& res) { res.set(bhttp::field::access_control_allow_origin, "*"); }

http::Response jsonTextAnswer(unsigned version, unsigned status, std::string text) {
  text += '\n';
  auto res = http::makeResponse(version, static_cast<bhttp::status>(status), kJsonType, std::move(text));
  addCommon(res);
  return res;
}

http::Response jsonAnswer(unsigned version, unsigned status, const nlohmann::ordered_json& value) {
  return jsonTextAnswer(version, status, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

http::Response okAnswer(unsigned version) { return jsonAnswer(version, 200, {{"ok", true}}); }

http::Response errorAnswer(unsigned version, unsigned status, std::string_view text) {
  return jsonAnswer(version, status, {{"error", text}});
}

http::Response refusalAnswer(unsigned version, Refusal reason) {
  relayCounters().refused(reason);
  auto answer = answerFor(reason);
  auto res = errorAnswer(version, answer.status, answer.text);
  if (reason == Refusal::AuthMissing || reason == Refusal::TokenUnknown || reason == Refusal::DeviceRevoked)
    res.set(bhttp::field::www_authenticate, "Bearer");
  if (answer.status == 413) res.keep_alive(false);
  return res;
}

http::Response fieldAnswer(unsigned version, std::string_view member) {
  return errorAnswer(version, 400, "Champ « " + std::string(member) + " » manquant ou invalide.");
}

http::Response bytesAnswer(unsigned version, std::string bytes) {
  auto res = http::makeResponse(version, bhttp::status::ok, "application/octet-stream", std::move(bytes));
  addCommon(res);
  return res;
}

http::Response preflightAnswer(unsigned version) {
  auto res = http::makeResponse(version, bhttp::status::no_content, "", "");
  res.erase(bhttp::field::content_length);  // a 204 carries none
  addCors(res);
  res.set(bhttp::field::access_control_allow_methods, "GET, HEAD, POST, PUT, DELETE, OPTIONS");
  res.set(bhttp::field::access_control_allow_headers, "Authorization, Content-Type, X-Bootstrap-Secret");
  res.set(bhttp::field::access_control_max_age, "600");
  return res;
}

}  // namespace velune::relay
