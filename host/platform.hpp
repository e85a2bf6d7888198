// Everything the host asks of the operating system, one implementation file per platform
// (platform_posix.cpp, platform_windows.cpp), chosen by CMake.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "result.hpp"

namespace velune {
struct Host;
}

namespace velune::platform {

// The per-user application directory: base folder + "Velune".
std::filesystem::path appDir();

// Creates the directory and its parents owner-only; errors are ignored.
void makeOwnerOnlyDirs(const std::filesystem::path& dir);

// Writes bytes to path + ".tmp" (owner read/write only), then renames it over path. The previous
// file stays intact until the rename.
Status replaceFile(const std::filesystem::path& path, std::string_view bytes);

// Protection bound to the current OS user and to the entropy (DPAPI's contract).
Result<std::string> protect(std::string_view data, std::string_view entropy);
Result<std::string> unprotect(std::string_view blob, std::string_view entropy);

// The Edge executable, or empty when none is found.
std::string findEdge();

// Starts the browser on the page URL without waiting for it; the error of the start alone.
Status openApp(const Host& host);

// Whether the listener may set SO_REUSEADDR (safe on POSIX, a port-stealing hazard on Windows).
bool listenerReusesAddress();

}  // namespace velune::platform
