// Everything the host asks of the operating system, one implementation file per platform
// (platform_posix.cpp, platform_windows.cpp), chosen by CMake.
#pragma once

#include <utility>  // before Asio under C++20 with Boost 1.74

#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <string>
#include <string_view>

#include "result.hpp"

namespace velune {
struct Host;
}

namespace velune::platform {

// A path component from an ASCII name. On Windows it is widened by hand rather than through the C++
// locale's conversion, which keeps Velune.exe smaller.
std::filesystem::path asciiName(std::string_view name);

// The per-user application directory: base folder + "Velune".
std::filesystem::path appDir();

// Refuses an application directory that another user owns or may write to: whoever can write there
// can swap the vault or the protection key under us. The refusal is the end of a French sentence that
// names the directory. A directory that does not exist passes.
Status checkAppDir(const std::filesystem::path& dir);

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

// A line for whoever started the host (stderr on POSIX; a GUI program on Windows has nowhere to say it).
void tellUser(const std::string& line);

// The answer to the command line, on the standard output (`error`: the error output). A Windows GUI
// program writes to the console it was started from, else to whatever its output was redirected to.
void printAnswer(const std::string& text, bool error);

// Whether the process at the other end of an accepted loopback connection runs as this process's own
// OS user. Asked before a byte is read: the page and its token are for that user alone.
bool peerIsSameUser(const boost::asio::ip::tcp::endpoint& local, const boost::asio::ip::tcp::endpoint& remote);

// Who listens on the port we failed to bind.
enum class Listener { Ours, Foreign, None };
Listener listenerOwner(unsigned short port);

// Options of the listener before it binds: SO_REUSEADDR on POSIX (a restarted host binds at once);
// SO_EXCLUSIVEADDRUSE on Windows, where no other process may then bind the same port beside it.
boost::system::error_code prepareListener(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace velune::platform
