#include <gtest/gtest.h>

#include "core/TextUtil.h"

namespace {

using namespace plym;

TEST(TextUtil, Trim) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"  ", ""}, {"\t Rock \r\n", "Rock"}, {"a b", "a b"}, {"x\n", "x"}};
  for (auto [in, want] : cases) EXPECT_EQ(Trim(in), want) << '"' << in << '"';
}

TEST(TextUtil, CaseMappingCoversNonAsciiLetters) {
  struct Case {
    const char* in;
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"Rock & Roll", "rock & roll", "ROCK & ROLL"},
      {"Ärzte Öl ß", "ärzte öl ß", "ÄRZTE ÖL ß"},
      {"Ελληνικά", "ελληνικά", "ΕΛΛΗΝΙΚΆ"},
      {"bad \xFF byte", "bad \xFF byte", "BAD \xFF BYTE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToLowerText(c.in), c.lower) << c.in;
    EXPECT_EQ(ToUpperText(c.in), c.upper) << c.in;
  }
}

TEST(TextUtil, EqualsNoCase) {
  EXPECT_TRUE(EqualsNoCase("PsyTrance", "psytrance"));
  EXPECT_TRUE(EqualsNoCase("ÉTÉ", "été"));
  EXPECT_FALSE(EqualsNoCase("Rock", "Rocks"));
  EXPECT_FALSE(EqualsNoCase("", "a"));
}

}  // namespace
