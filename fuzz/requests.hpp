// Turns fuzz bytes into the requests a connection would carry, pipelined, with the same header limit as
// the server's sessions and the body limit the handler under test sets for each header.
#pragma once

#include <boost/beast/http.hpp>
#include <cstdint>
#include <limits>
#include <string_view>

#include "http_server.hpp"

namespace velune::fuzz {

// Calls handle(request) for each whole request at the front of the bytes; stops at the first one
// that is malformed, over its limit or cut short.
template <class Limit, class Handle>
void forEachRequest(std::string_view bytes, Limit limit, Handle handle) {
  namespace bhttp = http::bhttp;
  while (!bytes.empty()) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.eager(false);
    boost::beast::error_code ec;
    bool limited = false;
    while (!parser.is_done()) {
      if (parser.is_header_done() && !limited) {
        if (auto te = parser.get().find(bhttp::field::transfer_encoding);
            te != parser.get().end() && te->value() != "chunked")
          return;
        std::uint64_t most = limit(parser.get().base());
        if (auto len = parser.content_length(); len && *len > most) return;
        parser.body_limit(most);
        parser.eager(true);
        limited = true;
      }
      std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
      bytes.remove_prefix(used);
      if (ec == bhttp::error::need_more && bytes.empty()) return;
      if (ec && ec != bhttp::error::need_more) return;
      if (used == 0 && !parser.is_done() && !(parser.is_header_done() && !limited)) return;
    }
    auto req = parser.release();
    handle(req);
  }
}

}  // namespace velune::fuzz
