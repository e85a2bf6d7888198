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

// The sync envelope: an object of exactly two members, `iv` (unpadded base64url of 12 bytes) and
// `ciphertext` (unpadded base64url of at least the 16-byte tag). Answers the envelope rebuilt from
// those two strings, the only text ever stored or handed out; nullopt for anything else.
std::optional<std::string> envelopeText(const nlohmann::ordered_json& value);

// Every request body of the API is an object holding at most one more level of objects or arrays,
// and a few dozen values. Checked on the raw text before parsing, so a body of brackets or of a
// million tiny values never becomes a deep or huge tree.
inline constexpr int kMaxJsonDepth = 4;
inline constexpr std::size_t kMaxJsonTokens = 1024;
bool jsonShapeWithin(std::string_view text, int maxDepth = kMaxJsonDepth, std::size_t maxTokens = kMaxJsonTokens);

// The `since` cursor: decimal digits of a number up to 2^53 - 1; absent or empty means 0.
std::optional<std::int64_t> parseCursor(std::string_view text);

// The token of an "Authorization: Bearer <token>" value (scheme in any letter case); nullopt when the
// value is of another scheme, empty or oversized.
std::optional<std::string_view> bearerToken(std::string_view header);

// The value of one query parameter, undecoded; nullopt when absent.
std::optional<std::string_view> queryParam(std::string_view query, std::string_view name);

}  // namespace velune::relay
