// JSON text safe to place inside an HTML script element or serve to a sniffing browser.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace velune {

// Dump (compact, or indented by `indent` spaces) with "<", ">", "&", U+2028 and U+2029 written as
// \u escapes. Invalid UTF-8 is replaced rather than thrown on, so a stray byte never fails an answer.
template <class Json>
std::string jsonSafeDump(const Json& value, int indent = -1) {
  std::string raw = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(raw.size());
  // These characters can only occur inside strings, where the escapes mean the same character.
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < raw.size() && raw[i + 1] == '\x80' &&
               (raw[i + 2] == '\xA8' || raw[i + 2] == '\xA9')) {
      out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace velune
