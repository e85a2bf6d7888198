// relay.env: the settings file the service and every operator command read, so that a command typed
// in a shell acts on the database the service uses. The same NAME=value lines systemd reads.
#pragma once

#include <map>
#include <string>

#include "result.hpp"

namespace velune::relay {

// Where the package puts it; --env-file or VELUNE_RELAY_ENV_FILE name another.
inline constexpr const char* kDefaultEnvFile = "/etc/velune-relay/relay.env";

using EnvEntries = std::map<std::string, std::string>;

// Reads NAME=value lines: blank lines and lines starting with # or ; are skipped, a value may be
// wrapped in single or double quotes. `required`: a missing file is an error rather than no settings.
// The failure message is French and names the file, the line or the user that cannot read it.
Result<EnvEntries> readEnvFile(const std::string& path, bool required);

}  // namespace velune::relay
