// The vault file reader over a hostile secure-vault.json: whatever it accepts, it writes back in
// its own form, and that form reads back the same.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vault.hpp"

using namespace velune;
namespace fs = std::filesystem;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(bool(out.flush()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path path =
      fs::temp_directory_path() / ("velune-fuzz-vault-" + std::to_string(::getpid()) + ".json");
  write(path, std::string_view(reinterpret_cast<const char*>(data), size));
  auto loaded = loadVault(path);
  if (!loaded) return 0;
  std::string text = serializeVault(loaded.value());
  write(path, text);
  auto again = loadVault(path);
  require(bool(again));
  require(again.value().version == loaded.value().version && again.value().values == loaded.value().values);
  require(serializeVault(again.value()) == text);
  return 0;
}
