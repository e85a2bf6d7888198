// Who is calling: device tokens and bootstrap secrets are known to the store only by their SHA-256.
#pragma once

#include <string>
#include <string_view>

#include "http_server.hpp"
#include "store/store.hpp"

namespace velune::relay {

// Unpadded base64url SHA-256 of a token or secret text: the only form the relay keeps.
std::string digestText(std::string_view secret);

// The device behind the header's bearer token, refused when the token is missing, unknown or revoked.
Outcome<Device> identify(Store& store, const http::Request::header_type& header);

// identify, and a successful call records the device as seen now.
Outcome<Device> authenticate(Store& store, const http::Request& req, Millis now);

}  // namespace velune::relay
