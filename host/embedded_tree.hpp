// The served tree linked into the host: site paths (no leading slash) to bytes, sorted by path.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velune {

struct EmbeddedFile {
  const char* path;
  const char* data;
  std::size_t size;
  std::string_view bytes() const { return {data, size}; }
};

std::span<const EmbeddedFile> embeddedFiles();

}  // namespace velune
