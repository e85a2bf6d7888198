// What the relay's own user may do with the files an operator points it at: told before use, so an
// error names the path, the user and the remedy instead of a system code.
#pragma once

#include <string>

namespace velune::relay {

// The name of the user the relay runs as (its effective user), or its number when it has no name.
std::string effectiveUserName();

// Whether that user may read (R_OK) or write (W_OK) the path; root may do both whatever its mode.
bool mayAccess(const std::string& path, int mode);

}  // namespace velune::relay
