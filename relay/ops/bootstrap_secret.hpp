// The one-time bootstrap secrets: drawn here, known to the store by their hash only, and handed to the
// operator through an info file in the data folder that only the operator can read.
#pragma once

#include <optional>
#include <string>

#include "ops/iso_time.hpp"
#include "result.hpp"
#include "store/store.hpp"

namespace velune::relay {

// "<data folder>/relay-info.json".
std::string infoFilePath(const std::string& dataDir);

// The relay address recorded in an existing info file; empty when there is none.
std::string recordedRelayUrl(const std::string& dataDir);

// Draws a secret (32 random bytes, unpadded base64url), records its hash, and writes it with the
// relay's public address to the info file (mode 0600, replaced atomically). Answers the secret.
Result<std::string> mintSecret(Store& store, const std::string& dataDir, const std::string& publicUrl, Millis now);

// At start: records the operator's configured secret when there is one; otherwise, when the relay has
// never had a secret, mints the first one. Answers the secret drawn now, for printing once.
Result<std::optional<std::string>> ensureSecret(Store& store, const std::string& dataDir, const std::string& publicUrl,
                                                const std::string& configuredSecret, Millis now);

}  // namespace velune::relay
