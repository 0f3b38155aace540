/*
 * Checks the text helpers on tables of inputs: trimming of whitespace, upper and lower case beyond
 * ASCII, UTF-8 validity, and comparison that ignores case.
 */
#include <gtest/gtest.h>

#include "core/TextUtil.h"

namespace {

using namespace plym;

TEST(TextUtil, Trim) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"  ", ""}, {"\t Rock \r\n", "Rock"}, {"a b", "a b"}, {"x\n", "x"}};
  // Spaces, tabs, CR and LF are removed from both ends only, so the inner space of "a b" stays.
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
  // A byte that is not UTF-8 passes through unchanged while the ASCII letters around it are still
  // mapped, and ß keeps its form in the upper case.
  for (const Case& c : cases) {
    EXPECT_EQ(ToLowerText(c.in), c.lower) << c.in;
    EXPECT_EQ(ToUpperText(c.in), c.upper) << c.in;
  }
}

TEST(TextUtil, Utf8Validity) {
  // The cases mix valid multibyte text with a lone Latin-1 byte, a sequence cut short and byte
  // runs that UTF-8 forbids.
  const std::pair<const char*, bool> cases[] = {{"", true},          {"plain", true},     {"K\xC3\xB6ln", true},
                                                {"K\xF6ln", false}, {"\xC3", false},     {"\xE2\x82\xAC", true},
                                                {"\xC0\xAF", false}, {"\xED\xA0\x80", false}};
  for (auto [text, valid] : cases) EXPECT_EQ(plym::IsValidUtf8(text), valid) << text;
}

TEST(TextUtil, EqualsNoCase) {
  EXPECT_TRUE(EqualsNoCase("PsyTrance", "psytrance"));
  EXPECT_TRUE(EqualsNoCase("ÉTÉ", "été"));
  // Text that is equal when case is ignored must still have the same length, so "Rock" and "Rocks"
  // differ.
  EXPECT_FALSE(EqualsNoCase("Rock", "Rocks"));
  EXPECT_FALSE(EqualsNoCase("", "a"));
}

}  // namespace
