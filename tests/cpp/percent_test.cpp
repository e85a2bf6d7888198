#include "percent.hpp"

#include <gtest/gtest.h>

namespace velune {
namespace {

TEST(PercentDecode, EscapesAndMalformedForms) {
  struct Case {
    std::string_view in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"%2F", "/"},
      {"%2e%2E", ".."},
      {"/a%2Fb%20c", "/a/b c"},
      {"/a+b", "/a+b"},
      {"%64isplay", "display"},
      {"%", std::nullopt},
      {"%2", std::nullopt},
      {"/a%2", std::nullopt},
      {"%zz", std::nullopt},
      {"/a%zz", std::nullopt},
      {"a%0", std::nullopt},
      {"%00", std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace velune
