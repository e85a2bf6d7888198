// Times of the relay: milliseconds since the epoch inside, ISO 8601 texts on the wire.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velune::relay {

using Millis = std::int64_t;
// The relay reads the time through this, so tests can set it.
using Clock = std::function<Millis()>;

Millis systemNow();

// "2025-03-07T18:04:05.123Z".
std::string isoMillis(Millis t);
// "2025-03-07T18:04:05Z": the precision of lastSeenAt.
std::string isoSeconds(Millis t);

// Date and time with seconds (and optional fraction) and a zone, "Z" or an offset ("+01:00", "+0100");
// nullopt for anything else or an impossible date.
std::optional<Millis> parseIso(std::string_view text);

}  // namespace velune::relay
