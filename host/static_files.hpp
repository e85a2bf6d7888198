// Static serving over the embedded tree: types, no-cache, byte ranges, listings and slash redirects.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_tree.hpp"
#include "http_server.hpp"

namespace velune {

// Read-only index over a set of embedded files; directories are implied by the file paths. Answers
// point at the files' bytes, which must outlive every answer.
class Tree {
 public:
  explicit Tree(std::span<const EmbeddedFile> files);
  // name: site path without leading slash ("" is the root).
  const EmbeddedFile* file(std::string_view name) const;
  bool isDir(std::string_view name) const;
  // Entries of a directory, sorted by name; directories end with "/".
  std::vector<std::string> list(std::string_view name) const;

 private:
  std::map<std::string, const EmbeddedFile*, std::less<>> files_;
  std::map<std::string, std::set<std::string>, std::less<>> dirs_;
};

// Media type for an extension such as ".js"; empty when the table does not know it.
std::string_view typeForExtension(std::string_view ext);
// The text from the last "." to the end, when no "/" or "\" follows it.
std::string_view extensionOf(std::string_view path);
// Type detected from the first bytes, for files whose extension says nothing.
std::string sniffType(std::string_view bytes);

struct ByteRange {
  std::uint64_t start, length;
};
enum class RangeError { None, Invalid, NoOverlap };
// Parses a Range header against a size; an empty result with no error means "send everything".
std::vector<ByteRange> parseRanges(std::string_view header, std::uint64_t size, RangeError& error);

// Answers a request for the decoded path (starting with "/") from the tree; redirects keep the query.
http::Response serveStatic(const Tree& tree, const http::Request& req, std::string_view path);

}  // namespace velune
