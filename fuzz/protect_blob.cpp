// The Linux protection layer's reader: a hostile blob under the user's key, or a hostile key file
// under a blob the layer wrote. The first byte of the input picks which of the two it replaces.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform.hpp"

using namespace velune;
namespace fs = std::filesystem;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

const std::string kKey(32, 'k');
const std::string kEntropy(32, 'e');

void writeKey(const fs::path& path, std::string_view bytes) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(bool(out.flush()));
  }
  require(::chmod(path.c_str(), 0600) == 0);
}

struct Fixture {
  fs::path dir, key;
  std::string blob;

  Fixture() {
    dir = fs::temp_directory_path() / ("velune-fuzz-protect-" + std::to_string(::getpid()));
    ::setenv("LOCALAPPDATA", dir.c_str(), 1);
    fs::create_directories(platform::appDir());
    key = platform::appDir() / "protect.key";
    writeKey(key, kKey);
    auto made = platform::protect("clé maîtresse du couple", kEntropy);
    require(bool(made));
    blob = made.value();
  }
  ~Fixture() { fs::remove_all(dir); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture f;
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    writeKey(f.key, bytes);
    auto opened = platform::unprotect(f.blob, kEntropy);
    // Only the key that sealed the blob opens it.
    require(bool(opened) == (bytes == kKey));
    writeKey(f.key, kKey);
  } else {
    auto opened = platform::unprotect(bytes, kEntropy);
    if (bytes == f.blob) require(opened && opened.value() == "clé maîtresse du couple");
  }
  return 0;
}
