#include "ops/request_log.hpp"

#include <algorithm>

#include "ops/iso_time.hpp"

namespace velune::relay {

std::string loggedPath(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  std::string out;
  out.reserve(std::min<size_t>(path.size(), 201));
  for (char c : path.substr(0, 200)) out += (c > ' ' && c < 0x7f) ? c : '?';
  if (path.size() > 200) out += "...";
  return out;
}

void logRequest(std::FILE* out, std::string_view method, std::string_view target, unsigned status,
                std::chrono::steady_clock::duration took) {
  double ms = std::chrono::duration<double, std::milli>(took).count();
  std::string line = isoMillis(systemNow()) + ' ' + std::string(method) + ' ' + loggedPath(target) + ' ' +
                     std::to_string(status) + ' ';
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.1fms\n", ms);
  line += duration;
  // One write per line keeps lines whole when workers log at the same time.
  std::fwrite(line.data(), 1, line.size(), out);
}

http::Handler withRequestLog(http::Handler inner, std::FILE* out, RequestObserver also) {
  return [inner = std::move(inner), out, also = std::move(also)](http::Request& req) {
    auto start = std::chrono::steady_clock::now();
    // Copied first: the handler may move out of the request.
    std::string method(req.method_string());
    std::string target(req.target());
    http::Response res = inner(req);
    const auto took = std::chrono::steady_clock::now() - start;
    logRequest(out, method, target, res.result_int(), took);
    if (also) also(method, target, res.result_int(), took);
    return res;
  };
}

ParkHook withRequestLog(ParkHook inner, std::FILE* out, RequestObserver also) {
  return [inner = std::move(inner), out, also = std::move(also)](http::Request& req, const std::string& address,
                                                                 http::Answer answer) {
    auto start = std::chrono::steady_clock::now();
    std::string method(req.method_string());
    std::string target(req.target());
    return inner(req, address,
                 [answer = std::move(answer), out, also, start, method = std::move(method),
                  target = std::move(target)](http::Response res) {
                   const auto took = std::chrono::steady_clock::now() - start;
                   logRequest(out, method, target, res.result_int(), took);
                   if (also) also(method, target, res.result_int(), took);
                   answer(std::move(res));
                 });
  };
}

}  // namespace velune::relay
