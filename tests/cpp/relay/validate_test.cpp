#include "http/validate.hpp"

#include <gtest/gtest.h>

namespace velune::relay {
namespace {

TEST(Validate, SafeIds) {
  EXPECT_TRUE(isSafeId("VL-ABCDEFGHIJ_K"));
  EXPECT_TRUE(isSafeId("0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_TRUE(isSafeId("device-1712345678901-a3f9c2"));
  EXPECT_TRUE(isSafeId(std::string(128, 'a')));
  for (std::string_view bad : {"", "..", ".", "a/b", "a%2Fb", "a b", "café", "a\n", "a.b", "a:b"})
    EXPECT_FALSE(isSafeId(bad)) << bad;
  EXPECT_FALSE(isSafeId(std::string(129, 'a')));
  EXPECT_FALSE(isSafeId(std::string_view("a\0b", 3)));
}

TEST(Validate, Digests) {
  EXPECT_TRUE(isDigest("47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"));
  for (std::string_view bad :
       {"", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuF", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU=",
        "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFUA"})
    EXPECT_FALSE(isDigest(bad)) << bad;
}

TEST(Validate, EnvelopesAreRebuiltFromTheirTwoStrings) {
  using Json = nlohmann::ordered_json;
  const std::string iv = "AAAAAAAAAAAAAAAA";         // 12 bytes
  const std::string tag = "AAAAAAAAAAAAAAAAAAAAAA";  // 16 bytes
  const std::string canonical = R"({"iv":")" + iv + R"(","ciphertext":")" + tag + R"("})";
  EXPECT_EQ(envelopeText(Json{{"iv", iv}, {"ciphertext", tag}}), canonical);
  // Member order and spacing as sent do not matter: the stored text is always rebuilt.
  EXPECT_EQ(envelopeText(Json::parse(R"({ "ciphertext" : ")" + tag + R"(", "iv": ")" + iv + R"(" })")), canonical);
  const Json bad[] = {
      Json::array(),
      Json{{"iv", iv}},
      Json{{"ciphertext", tag}},
      Json{{"iv", iv}, {"ciphertext", tag}, {"extra", 1}},
      Json{{"iv", iv}, {"ciphertext", tag}, {"nested", Json::array({Json::array()})}},
      Json{{"iv", iv + "AA"}, {"ciphertext", tag}},
      Json{{"iv", iv}, {"ciphertext", "AAAA"}},
      Json{{"iv", iv}, {"ciphertext", ""}},
      Json{{"iv", 12}, {"ciphertext", tag}},
      Json{{"iv", iv}, {"ciphertext", Json::array({tag})}},
      Json{{"iv", iv}, {"ciphertext", tag + "="}},
      Json{{"iv", iv}, {"ciphertext", tag + "+/"}},
  };
  for (const auto& value : bad) EXPECT_FALSE(envelopeText(value)) << value.dump();
}

TEST(Validate, JsonShapeIsBoundedBeforeParsing) {
  const std::string deep = std::string(5, '[') + std::string(5, ']');
  const std::string longText = "[\"" + std::string(100000, 'x') + "\"]";
  std::string many = "[0";
  for (int i = 0; i < 1100; ++i) many += ",0";
  many += "]";
  const struct {
    std::string text;
    bool within;
  } cases[] = {
      {R"({"a":{"b":[1,2]},"c":"x"})", true},
      {"[[[[]]]]", true},
      {deep, false},
      {R"({"a":{"b":{"c":{"d":{}}}}})", false},
      // Brackets, commas and colons inside strings, escaped quotes included, are text.
      {R"({"a":"[[[[[[[[[[,,,:::\"[[[[[[[[["})", true},
      {R"({"a":"\\"}, "b":[[[[[]]]]]})", false},
      {longText, true},
      {many, false},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonShapeWithin(c.text), c.within) << c.text.substr(0, 60);
}

TEST(Validate, Cursors) {
  EXPECT_EQ(parseCursor(""), 0);
  EXPECT_EQ(parseCursor("0"), 0);
  EXPECT_EQ(parseCursor("42"), 42);
  EXPECT_EQ(parseCursor("9007199254740991"), 9007199254740991);
  for (std::string_view bad : {"-1", "+1", "1.5", "1e3", "abc", " 1", "9007199254740992", "99999999999999999"})
    EXPECT_FALSE(parseCursor(bad).has_value()) << bad;
}

TEST(Validate, BearerTokens) {
  EXPECT_EQ(bearerToken("Bearer abc"), "abc");
  EXPECT_EQ(bearerToken("bearer   abc  "), "abc");
  EXPECT_EQ(bearerToken("BEARER abc"), "abc");
  for (std::string_view bad : {"", "Bearer", "Bearer ", "Bearerabc", "Basic abc", "Bearer a b", "Token abc"})
    EXPECT_FALSE(bearerToken(bad).has_value()) << bad;
  EXPECT_FALSE(bearerToken("Bearer " + std::string(513, 'a')).has_value());
}

TEST(Validate, QueryParameters) {
  EXPECT_EQ(queryParam("since=5", "since"), "5");
  EXPECT_EQ(queryParam("a=1&since=7&b", "since"), "7");
  EXPECT_EQ(queryParam("since", "since"), "");
  EXPECT_FALSE(queryParam("sinceX=1&xsince=2", "since").has_value());
  EXPECT_FALSE(queryParam("", "since").has_value());
}

}  // namespace
}  // namespace velune::relay
