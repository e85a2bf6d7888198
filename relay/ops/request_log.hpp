// One line per request on stderr: time, method, path without its query, status and duration.
// Never a header value, a query, or a body, so tokens, secrets and envelopes stay out of the log.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "http_server.hpp"

namespace velune::relay {

// The logged form of a target: its path only, non-printable bytes as "?", at most 200 characters.
std::string loggedPath(std::string_view target);

void logRequest(std::FILE* out, std::string_view method, std::string_view target, unsigned status,
                std::chrono::steady_clock::duration took);

// Told of each answered request besides the log (the metrics).
using RequestObserver = std::function<void(std::string_view method, std::string_view target, unsigned status,
                                           std::chrono::steady_clock::duration took)>;

// The handler, logging each request it answers.
http::Handler withRequestLog(http::Handler inner, std::FILE* out, RequestObserver also = {});

using ParkHook = std::function<bool(http::Request&, const std::string&, http::Answer)>;
// The park hook, logging each request it takes when it is answered, refused ones included.
ParkHook withRequestLog(ParkHook inner, std::FILE* out, RequestObserver also = {});

}  // namespace velune::relay
