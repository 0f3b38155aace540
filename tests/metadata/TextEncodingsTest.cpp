/*
 * Checks the text helpers. Base64 is tested on the standard vectors and on a custom alphabet with
 * its own pad character. Quoted-printable output is tested line by line, and dot stuffing on its
 * edge cases. CTextFile is tested writing with a line ending chosen per call, appending, and
 * reading the lines back as they are stored.
 */
#include <gtest/gtest.h>

#include "metadata/TextEncodings.h"
#include "metadata/TextFile.h"
#include "support/TestSupport.h"

namespace {

TEST(TextEncodings, Base64MatchesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"user:pass word", "dXNlcjpwYXNzIHdvcmQ="}, {"\xfb\xff", "+/8="}};
  for (auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << in;
  // With the last two alphabet characters replaced by '.' and '_', the "+/8=" of the standard
  // alphabet becomes "._8", and '-' takes the place of the '=' pad.
  EXPECT_EQ(Base64Encode("\xfb\xff", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._", '-'), "._8-");
}

TEST(TextEncodings, QuotedPrintableLines) {
  struct Case {
    std::string in;
    std::vector<std::string> out;
  } cases[] = {
      {"plain text\n", {"plain text"}},
      {"caf\xe9\r\nx=y\tz\n", {"caf=E9", "x=3Dy\tz"}},
      {"a\nb", {"a", "b"}},          // a last partial line is sent
      {"a\n\x00", {"a"}},            // ...unless it is exactly =00
      {std::string("\x7f~<>\n"), {"=7F~<>"}},
      {"\n\n", {"", ""}},
  };
  // Built from a char pointer, the literal stops at its NUL and holds only "a\n", so case 3 is
  // rebuilt with an explicit length of 3.
  cases[3].in = std::string("a\n\0", 3);
  for (auto& c : cases) EXPECT_EQ(QuotedPrintableLines(c.in), c.out) << c.in;
}

TEST(TextEncodings, DotStuffingKeepsBodyLinesFromEndingTheData) {
  const std::pair<const char*, const char*> cases[] = {{".", ".."}, {".x", "..x"}, {"a.", "a."}, {"", ""}};
  for (auto [in, out] : cases) EXPECT_EQ(DotStuffed(in), out) << in;
}

TEST(TextFile, WritesConfiguredEndingsAndReadsLinesAsStored) {
  plym::test::ScopedTempDir dir;
  const std::string name = dir / "t.txt";
  {
    CTextFile f(true);
    ASSERT_TRUE(f.Open(name, CTextFile::kWrite));
    f.WriteString("one");
    f.SetCrLf(false);
    f.WriteString("two");
    EXPECT_TRUE(f.Close());
  }
  EXPECT_EQ(plym::test::ReadFile(name), "one\r\ntwo\n");
  {
    CTextFile f;
    ASSERT_TRUE(f.Open(name, CTextFile::kAppend));
    f.WriteString("");
    f.WriteString(std::string("x\x1Ay"));
  }
  CTextFile f;
  ASSERT_TRUE(f.Open(name, CTextFile::kRead));
  std::vector<std::string> lines;
  for (std::string line; f.ReadString(line);) lines.push_back(line);
  // The reader keeps the CR that CrLf mode wrote ("one\r"), the empty write shows up as an empty
  // line, and the 0x1A byte splits "x" from "y".
  EXPECT_EQ(lines, (std::vector<std::string>{"one\r", "two", "", "x", "y"}));
  // Opening a file that does not exist for reading must fail.
  EXPECT_FALSE(CTextFile().Open(dir / "missing", CTextFile::kRead));
}

}  // namespace
