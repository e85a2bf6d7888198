// Windows platform layer: the per-user folders, DPAPI bound by name at first use, and the browser
// launch (Edge in application mode, else the default browser through rundll32). Paths stay wide
// from the environment to the system calls.
#include <utility>

#include <boost/asio/ip/tcp.hpp>  // brings winsock2.h before windows.h
// clang-format off
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "host.hpp"
#include "platform.hpp"

namespace velune::platform {
namespace fs = std::filesystem;

namespace {

constexpr DWORD kCryptProtectUiForbidden = 0x1;
constexpr const wchar_t* kEdgeRelative = L"Microsoft\\Edge\\Application\\msedge.exe";

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string systemError(const char* what, DWORD code) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s: erreur système %lu", what, static_cast<unsigned long>(code));
  return buf;
}

// Empty when the variable is unset or empty.
std::wstring env(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

fs::path baseDir() {
  if (auto v = env(L"LOCALAPPDATA"); !v.empty()) return v;
  wchar_t roaming[MAX_PATH];
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, roaming)) && roaming[0])
    return roaming;
  return L".";
}

// --- DPAPI --------------------------------------------------------------------------------------

struct dataBlob {
  DWORD cbData;
  BYTE* pbData;
};

using ProtectFn = BOOL(WINAPI*)(dataBlob*, LPCWSTR, dataBlob*, PVOID, PVOID, DWORD, dataBlob*);
using UnprotectFn = BOOL(WINAPI*)(dataBlob*, LPWSTR*, dataBlob*, PVOID, PVOID, DWORD, dataBlob*);
using LocalFreeFn = HLOCAL(WINAPI*)(HLOCAL);

// Bound by name on first use, never imported statically; crypt32 is taken from the system
// folder alone, never from beside the exe.
LocalFreeFn localFreeFn() {
  static const LocalFreeFn fn = [] {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    return kernel32 ? reinterpret_cast<LocalFreeFn>(reinterpret_cast<void*>(GetProcAddress(kernel32, "LocalFree")))
                    : nullptr;
  }();
  return fn;
}

struct Crypt32 {
  ProtectFn protect = nullptr;
  UnprotectFn unprotect = nullptr;
};

const Crypt32& crypt32() {
  static const Crypt32 fns = [] {
    Crypt32 c;
    if (HMODULE dll = LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
      c.protect = reinterpret_cast<ProtectFn>(reinterpret_cast<void*>(GetProcAddress(dll, "CryptProtectData")));
      c.unprotect = reinterpret_cast<UnprotectFn>(reinterpret_cast<void*>(GetProcAddress(dll, "CryptUnprotectData")));
    }
    return c;
  }();
  return fns;
}

// Memory the system handed out with LocalAlloc; a null pointer is fine.
void releaseLocal(void* p) {
  if (auto localFree = localFreeFn()) localFree(p);
}

// --- owner-only security ------------------------------------------------------------------------
// A protected DACL granting the current user alone full control, inherited by everything created
// below. Null (default security) when the user's SID cannot be read.

class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buf(size);
    wchar_t* sid = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buf.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &sid)) {
      std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")";
      if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd_, nullptr))
        sd_ = nullptr;
      releaseLocal(sid);
    }
    CloseHandle(token);
    attrs_.nLength = sizeof attrs_;
    attrs_.lpSecurityDescriptor = sd_;
    attrs_.bInheritHandle = FALSE;
  }
  ~OwnerOnly() { releaseLocal(sd_); }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  SECURITY_ATTRIBUTES* get() { return sd_ ? &attrs_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
  SECURITY_ATTRIBUTES attrs_{};
};

// DPAPI refuses a null pointer even with a zero length (Windows: invalid parameter, wine: invalid
// data), which would make an empty secret impossible to store: empty input points at a zero byte.
dataBlob blobOf(std::string_view bytes) {
  static BYTE none = 0;
  if (bytes.empty()) return {0, &none};
  return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Copies the system's output, then releases it, also when it is empty.
std::string takeOutput(dataBlob& out) {
  std::string bytes;
  if (out.pbData && out.cbData > 0) bytes.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  localFreeFn()(out.pbData);
  return bytes;
}

Result<std::string> dpapiProtect(std::string_view data, std::string_view entropy) {
  auto fn = crypt32().protect;
  if (!fn || !localFreeFn()) return Result<std::string>::fail("CryptProtectData introuvable");
  dataBlob in = blobOf(data), ent = blobOf(entropy), out{0, nullptr};
  if (!fn(&in, nullptr, &ent, nullptr, nullptr, kCryptProtectUiForbidden, &out))
    return Result<std::string>::fail(systemError("CryptProtectData", GetLastError()));
  return Result<std::string>::ok(takeOutput(out));
}

Result<std::string> dpapiUnprotect(std::string_view blob, std::string_view entropy) {
  auto fn = crypt32().unprotect;
  if (!fn || !localFreeFn()) return Result<std::string>::fail("CryptUnprotectData introuvable");
  dataBlob in = blobOf(blob), ent = blobOf(entropy), out{0, nullptr};
  if (!fn(&in, nullptr, &ent, nullptr, nullptr, kCryptProtectUiForbidden, &out))
    return Result<std::string>::fail(systemError("CryptUnprotectData", GetLastError()));
  return Result<std::string>::ok(takeOutput(out));
}

// --- browser ------------------------------------------------------------------------------------

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The search path alone: the working directory is never searched.
std::wstring searchPath(const wchar_t* name) {
  std::wstring path = env(L"PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty()) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    std::wstring candidate = dir + name;
    DWORD attrs = GetFileAttributesW(candidate.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
  }
  return {};
}

std::wstring findEdgeWide() {
  for (const wchar_t* var : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
    std::wstring base = env(var);
    if (base.empty()) continue;
    if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
    std::wstring candidate = base + kEdgeRelative;
    if (exists(candidate)) return candidate;
  }
  return searchPath(L"msedge.exe");
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoteArg(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless they precede a quote.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// Started and never waited for. No handle is inherited: the child must not hold our listener.
Status startDetached(const std::wstring& program, std::initializer_list<std::wstring> args) {
  std::wstring commandLine = quoteArg(program);
  for (const auto& a : args) commandLine += L" " + quoteArg(a);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return systemError("CreateProcess", GetLastError());
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return std::nullopt;
}

// Taken from the system folder only, never from beside the exe or the working directory.
std::wstring systemProgram(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::wstring(dir, n) + L"\\" + name;
}

}  // namespace

fs::path asciiName(std::string_view name) { return std::wstring(name.begin(), name.end()); }

fs::path appDir() { return baseDir() / asciiName(kAppDirName); }

// Under the user's own profile folder, which only that user may write.
Status checkAppDir(const fs::path&) { return std::nullopt; }

void makeOwnerOnlyDirs(const fs::path& dir) {
  OwnerOnly security;
  fs::path built;
  for (const auto& part : dir) {
    built /= part;
    if (built.empty() || built == built.root_path()) continue;
    CreateDirectoryW(built.c_str(), security.get());  // existing folders are left as they are
  }
}

Status replaceFile(const fs::path& path, std::string_view bytes) {
  std::wstring tmp = path.wstring() + L".tmp";
  OwnerOnly security;
  HANDLE file =
      CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, security.get(), CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return systemError("création impossible", GetLastError());
  bool ok = true;
  while (ok && !bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20)), written = 0;
    ok = WriteFile(file, bytes.data(), chunk, &written, nullptr) && written > 0;
    bytes.remove_prefix(written);
  }
  ok = ok && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  if (!ok) return std::string("écriture impossible");
  if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return systemError("renommage impossible", GetLastError());
  return std::nullopt;
}

Result<std::string> protect(std::string_view data, std::string_view entropy) { return dpapiProtect(data, entropy); }

Result<std::string> unprotect(std::string_view blob, std::string_view entropy) { return dpapiUnprotect(blob, entropy); }

std::string findEdge() { return narrow(findEdgeWide()); }

Status openApp(const Host& host) {
  const std::wstring url = widen(kPageUrl);
  std::wstring edge = findEdgeWide();
  if (edge.empty()) {
    std::wstring rundll32 = systemProgram(L"rundll32.exe");
    if (rundll32.empty()) return std::string("dossier système introuvable");
    return startDetached(rundll32, {L"url.dll,FileProtocolHandler", url});
  }
  makeOwnerOnlyDirs(host.edgeProfile);
  // Edge was found: a failed start is the answer, with no fall-back to the default browser.
  return startDetached(edge, {L"--app=" + url, L"--start-maximized", L"--no-first-run",
                              L"--disable-features=msEdgeSidebarV2", L"--user-data-dir=" + host.edgeProfile.wstring()});
}

boost::system::error_code prepareListener(boost::asio::ip::tcp::acceptor& acceptor) {
  boost::system::error_code ec;
  acceptor.set_option(boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), ec);
  return ec;
}

void tellUser(const std::string&) {}

void printAnswer(const std::string& text, bool error) {
  const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  // Redirected to a file or a pipe: the handle is there from the start, and takes UTF-8 as is.
  HANDLE out = GetStdHandle(which);
  DWORD mode = 0;
  if (out && out != INVALID_HANDLE_VALUE && !GetConsoleMode(out, &mode)) {
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  // Started from a console: a GUI program has none of its own, it borrows its parent's.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  out = GetStdHandle(which);
  const std::wstring wide = widen(text);
  DWORD written = 0;
  WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  FreeConsole();
}

}  // namespace velune::platform
