// Percent-decoding of URL paths and query values, for the host's routing and the relay's segments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velune {

// Every "%XX" turned into its byte ("+" stays as it is); nullopt for a malformed escape.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace velune
