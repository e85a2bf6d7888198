// Linux: the owner of a loopback socket, asked of the kernel by its exact address pair (sock_diag
// netlink), or read from its socket tables (/proc/net/tcp and tcp6) where that is not available.
// Both see this process's network namespace.
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform.hpp"

namespace velune::platform {
namespace {

using tcp = boost::asio::ip::tcp;

std::string readProc(const char* path) {
  std::string text;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// 32-bit words of the address as the kernel prints them: each in the machine's byte order.
std::string hexWords(const unsigned char* bytes, size_t words) {
  std::string out;
  char word[9];
  for (size_t i = 0; i < words; ++i) {
    std::uint32_t w;
    std::memcpy(&w, bytes + 4 * i, 4);
    std::snprintf(word, sizeof word, "%08X", w);
    out += word;
  }
  return out;
}

// An endpoint as written in the table's address columns: for tcp ("0100007F:9376") or tcp6, where
// an IPv4 peer of a dual-stack socket appears in its mapped form.
std::string column(const tcp::endpoint& ep, bool six) {
  char port[6];
  std::snprintf(port, sizeof port, "%04X", static_cast<unsigned>(ep.port()));
  auto addr = ep.address();
  if (!six) {
    if (!addr.is_v4()) return {};
    auto bytes = addr.to_v4().to_bytes();
    return hexWords(bytes.data(), 1) + ":" + port;
  }
  auto v6 = addr.is_v4() ? boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, addr.to_v4()) : addr.to_v6();
  auto bytes = v6.to_bytes();
  return hexWords(bytes.data(), 4) + ":" + port;
}

// The uid column of the row that starts its address columns at `at`.
std::optional<unsigned long> uidAt(const std::string& table, size_t at) {
  size_t end = table.find('\n', at);
  std::string line = table.substr(at, end == std::string::npos ? std::string::npos : end - at);
  // local rem st tx:rx tr:when retrnsmt uid
  char local[64], rem[64], st[8], queues[40], timer[40], retr[16];
  unsigned long uid;
  if (std::sscanf(line.c_str(), "%63s %63s %7s %39s %39s %15s %lu", local, rem, st, queues, timer, retr, &uid) != 7)
    return std::nullopt;
  return uid;
}

// The owner of the socket whose own address is `self` and whose peer is `other`, by one exact lookup;
// nullopt when the kernel does not answer that way (no such socket looks the same as a kernel
// without TCP diagnostics, so the table is then read instead).
// One netlink socket for every lookup, opened on first use; held under its lock, and reopened
// after any failure so that a stray late answer is never read as the next one.
std::mutex diagMu;
int diagFd = -1;

std::optional<long> diagUid(const tcp::endpoint& self, const tcp::endpoint& other) {
  if (!self.address().is_v4() || !other.address().is_v4()) return std::nullopt;
  std::lock_guard lock(diagMu);
  if (diagFd < 0) {
    diagFd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diagFd < 0) return std::nullopt;
    timeval timeout{1, 0};
    ::setsockopt(diagFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  int fd = diagFd;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  auto& r = message.request;
  r.sdiag_family = AF_INET;
  r.sdiag_protocol = IPPROTO_TCP;
  r.idiag_states = ~0u;
  // Looked up as a packet from `other` to `self` would be.
  r.id.idiag_sport = htons(self.port());
  r.id.idiag_dport = htons(other.port());
  auto selfBytes = self.address().to_v4().to_bytes();
  auto otherBytes = other.address().to_v4().to_bytes();
  std::memcpy(&r.id.idiag_src[0], selfBytes.data(), 4);
  std::memcpy(&r.id.idiag_dst[0], otherBytes.data(), 4);
  r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<long> uid;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof message)) {
    alignas(nlmsghdr) char answer[8192];
    ssize_t n = ::recv(fd, answer, sizeof answer, 0);
    auto* h = reinterpret_cast<nlmsghdr*>(answer);
    if (n > 0 && NLMSG_OK(h, static_cast<unsigned>(n))) {
      if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        uid = static_cast<long>(reinterpret_cast<inet_diag_msg*>(NLMSG_DATA(h))->idiag_uid);
      }
    }
  }
  if (!uid) {
    ::close(diagFd);
    diagFd = -1;
  }
  return uid;
}

}  // namespace

bool peerIsSameUser(const tcp::endpoint& local, const tcp::endpoint& remote) {
  if (auto uid = diagUid(remote, local)) return *uid == static_cast<long>(::geteuid());
  // The peer's own row: its local address is our remote one, and the other way round.
  for (bool six : {false, true}) {
    std::string needle = column(remote, six) + " " + column(local, six) + " ";
    if (needle.size() < 3) continue;
    std::string table = readProc(six ? "/proc/net/tcp6" : "/proc/net/tcp");
    for (size_t at = table.find(needle); at != std::string::npos; at = table.find(needle, at + 1)) {
      if (at > 0 && table[at - 1] != ' ') continue;
      auto uid = uidAt(table, at);
      return uid && *uid == static_cast<unsigned long>(::geteuid());
    }
  }
  return false;
}

Listener listenerOwner(unsigned short port) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ":%04X ", static_cast<unsigned>(port));
  bool ours = false, foreign = false;
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::string table = readProc(path);
    size_t lineStart = 0;
    while (lineStart < table.size()) {
      size_t lineEnd = table.find('\n', lineStart);
      if (lineEnd == std::string::npos) lineEnd = table.size();
      std::string line = table.substr(lineStart, lineEnd - lineStart);
      lineStart = lineEnd + 1;
      size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      char local[64], rem[64], st[8], queues[40], timer[40], retr[16];
      unsigned long uid;
      if (std::sscanf(line.c_str() + colon + 2, "%63s %63s %7s %39s %39s %15s %lu", local, rem, st, queues, timer, retr,
                      &uid) != 7)
        continue;
      std::string l = std::string(local) + " ";
      if (std::strcmp(st, "0A") != 0 || !l.ends_with(suffix)) continue;
      (uid == static_cast<unsigned long>(::geteuid()) ? ours : foreign) = true;
    }
  }
  if (foreign) return Listener::Foreign;
  return ours ? Listener::Ours : Listener::None;
}

}  // namespace velune::platform
