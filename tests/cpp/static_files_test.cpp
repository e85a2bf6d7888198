#include "static_files.hpp"

#include <gtest/gtest.h>

using namespace velune;
namespace bhttp = http::bhttp;

namespace {

const char kJs[] = "console.log(1);";
const char kPng[] = "\x89PNG\r\n\x1a\nrest";
const char kText[] = "0123456789";
const EmbeddedFile kFixture[] = {
    {"assets/css/style.css", "body{}", 6},
    {"assets/js/app.js", kJs, sizeof kJs - 1},
    {"assets/images/x y.png", kPng, sizeof kPng - 1},
    {"assets/images/mystery", kPng, sizeof kPng - 1},
    {"index.html", "<head>", 6},
    {"notes.txt", kText, sizeof kText - 1},
};

http::Response get(const Tree& tree, std::string target, std::string range = "") {
  http::Request req{bhttp::verb::get, target, 11};
  if (!range.empty()) req.set(bhttp::field::range, range);
  std::string path = target.substr(0, target.find('?'));
  return serveStatic(tree, req, path);
}

}  // namespace

TEST(StaticTypes, ExtensionsAndTable) {
  struct Case {
    std::string path, ext, type;
  };
  const Case cases[] = {
      {"/a/app.js", ".js", "text/javascript; charset=utf-8"},
      {"/a/APP.JS", ".JS", "text/javascript; charset=utf-8"},
      {"/s.css", ".css", "text/css; charset=utf-8"},
      {"/i.svg", ".svg", "image/svg+xml"},
      {"/i.webp", ".webp", "image/webp"},
      {"/a.b/c", "", ""},
      {"/a.b\\c", "", ""},
      {"/noext", "", ""},
      {"/x.unknownext", ".unknownext", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extensionOf(c.path), c.ext) << c.path;
    EXPECT_EQ(typeForExtension(extensionOf(c.path)), c.type) << c.path;
  }
}

TEST(StaticRanges, ParsesLikeHttpServersDo) {
  struct Case {
    std::string header;
    RangeError error;
    std::vector<std::pair<uint64_t, uint64_t>> want;  // start, length
  };
  const Case cases[] = {
      {"bytes=0-4", RangeError::None, {{0, 5}}},
      {"bytes=5-", RangeError::None, {{5, 5}}},
      {"bytes=-3", RangeError::None, {{7, 3}}},
      {"bytes=-30", RangeError::None, {{0, 10}}},
      {"bytes=8-100", RangeError::None, {{8, 2}}},
      {"bytes=0-1, 4-5", RangeError::None, {{0, 2}, {4, 2}}},
      {"bytes=0-9,0-9", RangeError::None, {}},  // more than the file: send it whole
      {"bytes=10-", RangeError::NoOverlap, {}},
      {"bytes=20-30", RangeError::NoOverlap, {}},
      {"bytes=20-30,2-3", RangeError::None, {{2, 2}}},
      {"bytes=5-4", RangeError::Invalid, {}},
      {"bytes=a-b", RangeError::Invalid, {}},
      {"items=0-1", RangeError::Invalid, {}},
      {"bytes=3", RangeError::Invalid, {}},
  };
  for (const auto& c : cases) {
    RangeError error;
    auto got = parseRanges(c.header, 10, error);
    EXPECT_EQ(error, c.error) << c.header;
    ASSERT_EQ(got.size(), c.want.size()) << c.header;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].start, c.want[i].first) << c.header;
      EXPECT_EQ(got[i].length, c.want[i].second) << c.header;
    }
  }
}

TEST(StaticServe, FilesListingsRedirectsAndMisses) {
  Tree tree(kFixture);
  auto js = get(tree, "/assets/js/app.js");
  EXPECT_EQ(js.result(), bhttp::status::ok);
  EXPECT_EQ(js[bhttp::field::content_type], "text/javascript; charset=utf-8");
  EXPECT_EQ(js.body(), kJs);

  EXPECT_EQ(get(tree, "/assets/images/x y.png")[bhttp::field::content_type], "image/png");
  EXPECT_EQ(get(tree, "/assets/images/mystery")[bhttp::field::content_type], "image/png");  // sniffed

  auto listing = get(tree, "/assets/");
  EXPECT_EQ(listing.result(), bhttp::status::ok);
  EXPECT_EQ(listing[bhttp::field::content_type], "text/html; charset=utf-8");
  EXPECT_NE(listing.body().find("<a href=\"css/\">css/</a>\n<a href=\"images/\">images/</a>\n<a href=\"js/\">js/</a>"),
            std::string::npos);
  EXPECT_NE(get(tree, "/assets/images/").body().find("<a href=\"x%20y.png\">x y.png</a>"), std::string::npos);

  auto dir = get(tree, "/assets/css?v=2");
  EXPECT_EQ(dir.result(), bhttp::status::moved_permanently);
  EXPECT_EQ(dir[bhttp::field::location], "/assets/css/?v=2");
  auto fileSlash = get(tree, "/notes.txt/");
  EXPECT_EQ(fileSlash.result(), bhttp::status::moved_permanently);
  EXPECT_EQ(fileSlash[bhttp::field::location], "/notes.txt");

  for (const char* missing : {"/nope.js", "/assets/js/app.js.map", "/assets/cs"}) {
    auto res = get(tree, missing);
    EXPECT_EQ(res.result(), bhttp::status::not_found) << missing;
    EXPECT_EQ(res.body(), "404 page not found\n");
  }
  EXPECT_EQ(get(tree, "/assets/../notes.txt").result(), bhttp::status::bad_request);
}

TEST(StaticServe, ByteRanges) {
  Tree tree(kFixture);
  auto one = get(tree, "/notes.txt", "bytes=2-4");
  EXPECT_EQ(one.result(), bhttp::status::partial_content);
  EXPECT_EQ(one[bhttp::field::content_range], "bytes 2-4/10");
  EXPECT_EQ(one.body(), "234");

  auto many = get(tree, "/notes.txt", "bytes=0-0,8-");
  EXPECT_EQ(many.result(), bhttp::status::partial_content);
  std::string type(many[bhttp::field::content_type]);
  ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u);
  std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(many.body(),
            "--" + boundary +
                "\r\nContent-Range: bytes 0-0/10\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n0\r\n--" + boundary +
                "\r\nContent-Range: bytes 8-9/10\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n89\r\n--" +
                boundary + "--\r\n");

  auto outside = get(tree, "/notes.txt", "bytes=50-");
  EXPECT_EQ(outside.result(), bhttp::status::range_not_satisfiable);
  EXPECT_EQ(outside[bhttp::field::content_range], "bytes */10");
}
