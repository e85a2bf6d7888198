// Windows: the owner of a loopback socket, from the system's TCP table (the owning process of each
// row) and that process's token user.
#include <utility>

#include <boost/asio/ip/tcp.hpp>  // brings winsock2.h before windows.h
// clang-format off
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform.hpp"

namespace velune::platform {
namespace {

using tcp = boost::asio::ip::tcp;

// The user SID of a process's token; empty when it cannot be read.
std::vector<unsigned char> userOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  bool ok = size > 0 && GetTokenInformation(token, TokenUser, buf.data(), size, &size);
  CloseHandle(token);
  if (!ok) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  if (!IsValidSid(sid)) return {};
  auto bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

bool pidIsSameUser(DWORD pid) {
  if (pid == GetCurrentProcessId()) return true;
  static const std::vector<unsigned char> self = userOf(GetCurrentProcess());
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  auto other = userOf(process);
  CloseHandle(process);
  return !self.empty() && other == self;
}

// A row without an owning process (0: TIME_WAIT rows on Windows) cannot be judged, so it is
// foreign. Wine lists every row that way: a build for the wine tests alone may be told to take such
// rows as ours; a release build cannot.
bool unownedRowsAreOurs() {
#ifdef VELUNE_WINE_TEST_SWITCHES
  static const bool ours = [] {
    const wchar_t* v = _wgetenv(L"VELUNE_WINE_UNOWNED_ROWS_ARE_OURS");
    return v && std::wcscmp(v, L"1") == 0;
  }();
  return ours;
#else
  return false;
#endif
}

bool ownedBySameUser(DWORD pid) { return pid == 0 ? unownedRowsAreOurs() : pidIsSameUser(pid); }

// IPv4 rows with their owning process; empty when the table cannot be read.
std::vector<MIB_TCPROW_OWNER_PID> tcpRows() {
  std::vector<unsigned char> buf;
  DWORD size = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD rc =
        GetExtendedTcpTable(buf.empty() ? nullptr : buf.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    if (rc == NO_ERROR && !buf.empty()) {
      auto table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buf.data());
      return std::vector<MIB_TCPROW_OWNER_PID>(table->table, table->table + table->dwNumEntries);
    }
    if (rc != ERROR_INSUFFICIENT_BUFFER && !(rc == NO_ERROR && buf.empty())) return {};
    buf.resize(size + 1024);  // the table may grow between the two calls
    size = static_cast<DWORD>(buf.size());
  }
  return {};
}

DWORD addressOf(const tcp::endpoint& ep) {
  auto bytes = ep.address().to_v4().to_bytes();
  DWORD a;
  std::memcpy(&a, bytes.data(), 4);  // network order, as the table keeps it
  return a;
}

unsigned short portOf(DWORD tablePort) { return ntohs(static_cast<u_short>(tablePort)); }

}  // namespace

bool peerIsSameUser(const tcp::endpoint& local, const tcp::endpoint& remote) {
  if (!local.address().is_v4() || !remote.address().is_v4()) return false;
  DWORD peerAddr = addressOf(remote), ourAddr = addressOf(local);
  // Only a live connection is the peer: a closing or closed row on the same ports is another one's
  // leftover.
  for (const auto& row : tcpRows()) {
    if (row.dwState != MIB_TCP_STATE_ESTAB) continue;
    if (row.dwLocalAddr == peerAddr && portOf(row.dwLocalPort) == remote.port() && row.dwRemoteAddr == ourAddr &&
        portOf(row.dwRemotePort) == local.port())
      return ownedBySameUser(row.dwOwningPid);
  }
  return false;
}

Listener listenerOwner(unsigned short port) {
  bool ours = false, foreign = false;
  for (const auto& row : tcpRows()) {
    if (row.dwState != MIB_TCP_STATE_LISTEN || portOf(row.dwLocalPort) != port) continue;
    (ownedBySameUser(row.dwOwningPid) ? ours : foreign) = true;
  }
  if (foreign) return Listener::Foreign;
  return ours ? Listener::Ours : Listener::None;
}

}  // namespace velune::platform
