// Base64 in the two alphabets the programs speak: standard (vault file) and URL-safe (tokens, hashes).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velune {

enum class B64 { Standard, Url };

// Never writes "=" padding.
std::string b64Encode(std::string_view bytes, B64 alphabet);

// Accepts unpadded text only; any "=", foreign character or impossible length is refused.
std::optional<std::string> b64Decode(std::string_view text, B64 alphabet);

}  // namespace velune
