// The relay's answers: JSON bodies, error objects, bytes, and the CORS headers every answer carries.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "http/refusal.hpp"
#include "http_server.hpp"

namespace velune::relay {

// Browsers call from any origin (the page on 127.0.0.1:37654 and elsewhere). Tokens travel in a header,
// never in cookies, so an open origin grants a foreign page nothing it does not already hold.
void addCors(http::Response& res);

http::Response jsonAnswer(unsigned version, unsigned status, const nlohmann::ordered_json& value);
// A JSON text already built (pull answers splice stored envelopes without parsing them again).
http::Response jsonTextAnswer(unsigned version, unsigned status, std::string text);
http::Response okAnswer(unsigned version);
// {"error": "<French sentence>"}.
http::Response errorAnswer(unsigned version, unsigned status, std::string_view text);
http::Response refusalAnswer(unsigned version, Refusal reason);
// 400 naming the member that is missing or of the wrong form.
http::Response fieldAnswer(unsigned version, std::string_view member);
http::Response bytesAnswer(unsigned version, std::string bytes);
// The answer to a CORS preflight.
http::Response preflightAnswer(unsigned version);

}  // namespace velune::relay
