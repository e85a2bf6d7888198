// POSIX platform layer: XDG folders, a DPAPI-like protection under a per-user key file, and the
// browser launch (Edge, else Chromium or Chrome in app mode, else xdg-open).
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crypto.hpp"
#include "host.hpp"
#include "platform.hpp"

extern char** environ;

namespace velune::platform {
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

fs::path baseDir() {
  if (auto v = env("LOCALAPPDATA"); !v.empty()) return v;
  if (auto v = env("XDG_CONFIG_HOME"); !v.empty()) return v;
  if (auto v = env("HOME"); !v.empty()) return fs::path(v) / ".config";
  return ".";
}

bool readAll(int fd, std::string& out) {
  std::array<char, 4096> buf;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf.data(), static_cast<size_t>(n));
  }
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// --- protection --------------------------------------------------------------------------------
// The user key is 32 random bytes in an owner-only file of the application directory; the data key
// is HMAC-SHA256 over the user id and the entropy under it. A blob copied to another account meets
// another key (and another uid) and fails to open, as DPAPI's would.

constexpr std::string_view kMagic = "VLP1";
constexpr size_t kKeySize = 32, kIvSize = 12, kTagSize = 16;

fs::path userKeyPath() { return appDir() / "protect.key"; }

Result<std::string> readUserKey() {
  int fd = ::open(userKeyPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Result<std::string>::fail("clé utilisateur absente");
  struct stat st {};
  std::string key;
  bool ok = ::fstat(fd, &st) == 0 && readAll(fd, key);
  ::close(fd);
  if (!ok || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 || key.size() != kKeySize)
    return Result<std::string>::fail("clé utilisateur refusée");
  return Result<std::string>::ok(std::move(key));
}

// Makes a finished rename or link durable; a failure here leaves the new name in place, so it is
// not reported.
void syncDir(const fs::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The key is written whole under a private name, then linked to its place: a reader never meets
// a half-written key, and of two first writers the second finds the first one's key.
Result<std::string> userKeyForWriting() {
  auto existing = readUserKey();
  if (existing) return existing;
  // Linked by another writer since: whole, so read it again.
  if (::access(userKeyPath().c_str(), F_OK) == 0) return readUserKey();
  auto key = randomBytes(kKeySize);
  auto suffix = randomBytes(8);
  if (!key || !suffix) return Result<std::string>::fail("source aléatoire indisponible");
  makeOwnerOnlyDirs(appDir());
  fs::path tmp = userKeyPath();
  for (unsigned char c : *suffix) tmp += "0123456789abcdef"[c % 16];
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Result<std::string>::fail("clé utilisateur impossible à créer");
  bool ok = writeAll(fd, *key) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  int linked = ok ? ::link(tmp.c_str(), userKeyPath().c_str()) : -1;
  int linkError = errno;
  ::unlink(tmp.c_str());
  if (!ok) return Result<std::string>::fail("clé utilisateur impossible à écrire");
  if (linked != 0) {
    if (linkError == EEXIST) return readUserKey();
    return Result<std::string>::fail("clé utilisateur impossible à créer");
  }
  syncDir(appDir());
  return Result<std::string>::ok(std::move(*key));
}

std::string dataKey(std::string_view userKey, std::string_view entropy) {
  std::string msg = "velune-protect-v1|" + std::to_string(::geteuid()) + "|";
  msg.append(entropy);
  std::string out(32, '\0');
  unsigned int len = 32;
  HMAC(EVP_sha256(), userKey.data(), static_cast<int>(userKey.size()),
       reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), reinterpret_cast<unsigned char*>(out.data()),
       &len);
  return out;
}

// AES-256-GCM; `encrypt` picks the direction. Returns nullopt on any failure (tag mismatch included).
std::optional<std::string> gcm(bool encrypt, std::string_view key, std::string_view iv, std::string_view in,
                               std::string* tag) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return std::nullopt;
  std::string out(in.size() + 16, '\0');
  int len = 0, total = 0;
  auto u = [](std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr) == 1 &&
            EVP_CipherInit_ex(ctx, nullptr, nullptr, u(key), u(iv), encrypt ? 1 : 0) == 1 &&
            EVP_CipherUpdate(ctx, nullptr, &len, u(kMagic), static_cast<int>(kMagic.size())) == 1 &&
            EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, u(in),
                             static_cast<int>(in.size())) == 1;
  total = len;
  if (ok && !encrypt) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag->data()) == 1;
  ok = ok && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) == 1;
  total += len;
  if (ok && encrypt) {
    tag->assign(kTagSize, '\0');
    ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag->data()) == 1;
  }
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(static_cast<size_t>(total));
  return out;
}

// --- browser -------------------------------------------------------------------------------------

std::string searchPath(const std::string& name) {
  std::string path = env("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

std::string findFirst(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (auto found = searchPath(name); !found.empty()) return found;
  return {};
}

Status spawnDetached(const std::string& program, const std::vector<std::string>& args) {
  // The browser is never waited for: let the kernel reap it.
  ::signal(SIGCHLD, SIG_IGN);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The listener is not close-on-exec: a browser holding it would keep the port after we exit.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::string("lancement impossible: ") + program;
  return std::nullopt;
}

}  // namespace

fs::path asciiName(std::string_view name) { return fs::path(std::string(name)); }

fs::path appDir() { return baseDir() / kAppDirName; }

Status checkAppDir(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::nullopt;  // not created: vault writes fail later
  const std::string named = dir.string();
  if (!S_ISDIR(st.st_mode)) return named + " n'est pas un dossier.";
  if (st.st_uid != ::geteuid()) return "le dossier " + named + " appartient à un autre utilisateur.";
  if (st.st_mode & 022) return "d'autres utilisateurs peuvent écrire dans le dossier " + named + ".";
  return std::nullopt;
}

void makeOwnerOnlyDirs(const fs::path& dir) {
  fs::path built;
  for (const auto& part : dir) {
    built /= part;
    if (built.empty() || built == built.root_path()) continue;
    ::mkdir(built.c_str(), 0700);  // existing parents are left as they are
  }
}

Status replaceFile(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::string("création impossible");
  bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) return std::string("écriture impossible");
  if (::rename(tmp.c_str(), path.c_str()) != 0) return std::string("renommage impossible");
  syncDir(path.parent_path());
  return std::nullopt;
}

Result<std::string> protect(std::string_view data, std::string_view entropy) {
  auto userKey = userKeyForWriting();
  if (!userKey) return userKey;
  auto iv = randomBytes(kIvSize);
  if (!iv) return Result<std::string>::fail("source aléatoire indisponible");
  std::string tag;
  auto ct = gcm(true, dataKey(userKey.value(), entropy), *iv, data, &tag);
  if (!ct) return Result<std::string>::fail("chiffrement impossible");
  return Result<std::string>::ok(std::string(kMagic) + *iv + *ct + tag);
}

Result<std::string> unprotect(std::string_view blob, std::string_view entropy) {
  if (blob.size() < kMagic.size() + kIvSize + kTagSize || blob.substr(0, kMagic.size()) != kMagic)
    return Result<std::string>::fail("format inconnu");
  auto userKey = readUserKey();
  if (!userKey) return userKey;
  std::string_view iv = blob.substr(kMagic.size(), kIvSize);
  std::string_view ct = blob.substr(kMagic.size() + kIvSize, blob.size() - kMagic.size() - kIvSize - kTagSize);
  std::string tag(blob.substr(blob.size() - kTagSize));
  auto pt = gcm(false, dataKey(userKey.value(), entropy), iv, ct, &tag);
  if (!pt) return Result<std::string>::fail("déchiffrement impossible");
  return Result<std::string>::ok(std::move(*pt));
}

std::string findEdge() {
  return findFirst({"microsoft-edge", "microsoft-edge-stable", "microsoft-edge-beta", "microsoft-edge-dev"});
}

namespace {

// Whoever started the host from a terminal learns where the page is and what should show it: on a
// machine without a display nothing would appear for the two minutes the host waits for a window.
void tellLaunch(const std::string& program, const Status& failed) {
  if (failed) {
    tellUser(std::string("Velune ne démarre pas : aucun navigateur n'a pu être lancé pour ouvrir ") + kPageUrl + ".");
    return;
  }
  std::string where = std::string("Velune sert sur ") + kPageUrl;
  std::string name = fs::path(program).filename().string();
  if (env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty())
    tellUser(where + " : " + name + " est lancé, mais sans affichage il ne montrera sans doute rien. Ouvre cette " +
             "adresse dans un navigateur de cette machine dans les deux minutes.");
  else
    tellUser(where + " et s'ouvre dans " + name + ".");
}

}  // namespace

Status openApp(const Host& host) {
  std::string browser = findEdge();
  if (browser.empty()) browser = findFirst({"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"});
  if (browser.empty()) {
    std::string opener = searchPath("xdg-open");
    Status started = opener.empty() ? Status(std::string("aucun navigateur")) : spawnDetached(opener, {kPageUrl});
    tellLaunch(opener, started);
    return started;
  }
  makeOwnerOnlyDirs(host.edgeProfile);
  Status started =
      spawnDetached(browser, {std::string("--app=") + kPageUrl, "--start-maximized", "--no-first-run",
                              "--disable-features=msEdgeSidebarV2", "--user-data-dir=" + host.edgeProfile.string()});
  tellLaunch(browser, started);
  return started;
}

boost::system::error_code prepareListener(boost::asio::ip::tcp::acceptor& acceptor) {
  boost::system::error_code ec;
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
  return ec;
}

void tellUser(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

void printAnswer(const std::string& text, bool error) {
  std::fputs(text.c_str(), error ? stderr : stdout);
  std::fflush(error ? stderr : stdout);
}

}  // namespace velune::platform
