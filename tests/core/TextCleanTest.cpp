#include <gtest/gtest.h>

#include <string>

#include "core/TextClean.h"
#include "core/TextUtil.h"

namespace {

using namespace plym;
using namespace std::string_literals;

TEST(TextClean, SingleLineValues) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"Plain Title", "Plain Title"},
      {"tab\tstays", "tab\tstays"},
      {"K\xC3\xB6ln \xE2\x82\xAC", "K\xC3\xB6ln \xE2\x82\xAC"},  // valid UTF-8 is kept as it is
      {"K\xF6ln", "K\xC3\xB6ln"},                                // Latin-1 byte: read as Latin-1
      {"\x80 \x93quoted\x94", "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D"},  // Windows-1252 range
      {"undefined\x81\x8D\x8F\x90\x9D", "undefined"},            // holes of the code page vanish
      {"Title\r\n[other]\nartist=x", "Title[other]artist=x"},   // a line break cannot start a line
      {"\x1B[2J\x1B]0;pwned\x07red", "[2J]0;pwnedred"},          // escape sequences lose their ESC/BEL
      {"nul\0byte"s, "nulbyte"},
      {"del\x7F", "del"},
      {"c1 \xC2\x85next \xC2\x9B""31m", "c1 next 31m"},         // NEL and CSI as UTF-8 C1 controls
      {"sep\xE2\x80\xA8line\xE2\x80\xA9par", "seplinepar"},      // Unicode line/paragraph separators
      {"\xC3", "\xC3\x83"},                                      // a cut sequence: the line is Latin-1
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},                      // surrogate: not UTF-8, bytes as Latin-1
  };
  for (const Case& c : cases) {
    std::string got = CleanText(c.in);
    EXPECT_EQ(got, c.want) << c.in;
    EXPECT_TRUE(IsValidUtf8(got)) << c.in;
    EXPECT_TRUE(IsCleanText(got)) << c.in;
    EXPECT_EQ(CleanText(got), got) << "cleaning is idempotent: " << c.in;
  }
}

TEST(TextClean, IsCleanTextMatchesCleaning) {
  for (std::string s : {"ok"s, "tab\t"s, "a\nb"s, "\xF6"s, "\x1B"s, "\xC2\x9B"s, "\0"s, "\xE2\x80\xA8"s})
    EXPECT_EQ(IsCleanText(s), CleanText(s) == s) << s;
}

TEST(TextClean, LinesKeepTheirBreaksAndFallBackOnTheirOwn) {
  // One line in UTF-8, one in Latin-1: each is decoded by itself; CR LF becomes LF.
  EXPECT_EQ(CleanTextLines("DTITLE=K\xC3\xB6ln\r\nTTITLE0=K\xF6ln\r\n"),
            "DTITLE=K\xC3\xB6ln\nTTITLE0=K\xC3\xB6ln\n");
  EXPECT_EQ(CleanTextLines("a\x1B\n\nb"), "a\n\nb");
  EXPECT_EQ(CleanTextLines(""), "");
}

TEST(TextClean, TerminalTextHasNoEscapeOrReordering) {
  EXPECT_EQ(TerminalText("Artist\n\tTitle\x1B[31m\r"), "Artist\n\tTitle[31m");
  EXPECT_EQ(TerminalText("abc\xE2\x80\xAEgpj.exe\xE2\x81\xA6x"), "abcgpj.exex");  // RLO and LRI removed
  EXPECT_EQ(TerminalText("\xC2\x9B""2J"), "2J");  // the one-character CSI
  EXPECT_EQ(TerminalText("\x9B""2J"), "\xE2\x80\xBA""2J");  // a lone 0x9B byte is Windows-1252 text
}

}  // namespace
