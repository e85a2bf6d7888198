/*
 * Checks the base64 codec in both directions: known pairs must encode and decode exactly, and
 * malformed text must be refused.
 */
#include "base64.hpp"

#include <gtest/gtest.h>

using velune::B64;
using velune::b64Decode;
using velune::b64Encode;

TEST(Base64, EncodesBothAlphabetsWithoutPadding) {
  struct Case {
    std::string bytes;
    B64 alphabet;
    std::string want;
  };
  // Two zero bytes are 16 bits, so three characters with two spare bits: AAA. The explicit length
  // keeps the NULs, which a plain literal would lose.
  const Case cases[] = {
      {"", B64::Standard, ""},
      {"f", B64::Standard, "Zg"},
      {"fo", B64::Standard, "Zm8"},
      {"foo", B64::Standard, "Zm9v"},
      {"\xfb\xff\xbf", B64::Standard, "+/+/"},
      {"\xfb\xff\xbf", B64::Url, "-_-_"},
      {std::string("\0\0", 2), B64::Url, "AAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(b64Encode(c.bytes, c.alphabet), c.want);
    auto back = b64Decode(c.want, c.alphabet);
    ASSERT_TRUE(back) << c.want;
    EXPECT_EQ(*back, c.bytes);
  }
}

TEST(Base64, RefusesAnythingButStrictUnpaddedText) {
  struct Case {
    std::string text;
    B64 alphabet;
  };
  // "h" is 33, binary 100001. A single byte needs only its top two bits, so the final 1 is stray;
  // "g", 100000, is clean.
  const Case cases[] = {
      {"Zg==", B64::Standard},                         // padding is never accepted
      {"Zm9v=", B64::Standard}, {"Z", B64::Standard},  // impossible length
      {"Zh", B64::Standard},                           // non-zero unused bits
      {"-_-_", B64::Standard},                         // URL alphabet in standard text
      {"+/+/", B64::Url},       {"Zm 9v", B64::Standard}, {"Zm9v\n", B64::Standard},
  };
  for (const auto& c : cases) EXPECT_FALSE(b64Decode(c.text, c.alphabet)) << c.text;
}
