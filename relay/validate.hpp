// Checks on what callers send: ids, hashes, envelopes, cursors and path segments. Pure functions.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velune::relay {

// Space, device and photo ids: 1 to 128 of A-Z a-z 0-9 "-" "_". Nothing else, so no "/", "." or "%"
// can ever reach storage under an id.
bool isSafeId(std::string_view id);

// Unpadded base64url of exactly 32 bytes (token hashes, code hashes).
bool isDigest(std::string_view text);

// "tavrin" or "quenda".
bool isProfile(std::string_view text);

// "display" or "thumb".
bool isVariant(std::string_view text);

// Device labels: text of at most this many bytes.
inline constexpr size_t kMaxLabelBytes = 200;

// The sync envelope: an object whose `iv` is unpadded base64url of 12 bytes and whose `ciphertext` is
// unpadded base64url of at least the 16-byte tag.
bool isEnvelope(const nlohmann::ordered_json& value);

// The `since` cursor: decimal digits of a number up to 2^53 - 1; absent or empty means 0.
std::optional<std::int64_t> parseCursor(std::string_view text);

// The token of an "Authorization: Bearer <token>" value (scheme in any letter case); nullopt when the
// value is of another scheme, empty or oversized.
std::optional<std::string_view> bearerToken(std::string_view header);

// The value of one query parameter, undecoded; nullopt when absent.
std::optional<std::string_view> queryParam(std::string_view query, std::string_view name);

}  // namespace velune::relay
