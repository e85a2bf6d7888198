// Stands in for msedge.exe in the wine tests: appends its arguments, one per line then a "--"
// line, to msedge-calls.log beside itself, and exits (after VELUNE_FAKE_EDGE_LINGER_MS, if set,
// so a test can watch what the still-running child holds).
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  std::wstring log(self, n);
  log = log.substr(0, log.find_last_of(L'\\') + 1) + L"msedge-calls.log";

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 2;
  std::string record;
  for (int i = 1; i < argc; ++i) record += utf8(argv[i]) + "\n";
  record += "--\n";
  LocalFree(argv);

  HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != record.size()) return 2;

  wchar_t linger[16];
  if (GetEnvironmentVariableW(L"VELUNE_FAKE_EDGE_LINGER_MS", linger, 16) > 0) Sleep(wcstoul(linger, nullptr, 10));
  return 0;
}
