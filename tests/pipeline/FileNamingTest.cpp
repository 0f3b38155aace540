/*
 * Tests how track file names are built: expanding the %-code format into a folder and a name,
 * replacing characters through a substitution table, case modes, and splitting "artist / title".
 * Every expanded path must stay inside the output folder, whatever the values and table. The
 * fixture tests then build a track's full output path from the configuration, cut over-long names
 * on UTF-8 character boundaries, and create output folders.
 */
#include <gtest/gtest.h>

#include "core/Config.h"
#include "core/TextUtil.h"
#include "pipeline/FileNaming.h"
#include "pipeline/PipelineFixture.h"

namespace {

const std::string kDefaultRilc = "5F 5F 5F 5F 5F 5F 5F 5F 5F 20";

// Only the artist, album and title vary. The album artist repeats the artist, and the rest is
// fixed: %7 gives "03", %8 "12", %Y "1999", %G "Rock".
NameFields Fields(const std::string& artist, const std::string& album, const std::string& title) {
  return {artist, album, "3", title, "0000abcd", "12345678", "03", "12", "1999", "Rock", artist};
}

TEST(ExpandFileNameFormat, FollowsTheFormatLanguage) {
  struct Case {
    const char* format;
    NameFields fields;
    const char* dir;
    const char* name;
  } cases[] = {
      {"%7-%4", Fields("A", "B", "Intro"), "", "03-Intro"},
      {"%1\\%2\\%7 %4", Fields("AC/DC", "Live?", "T.N.T."), "AC_DC/Live_/", "03 T.N.T"},
      {"%1/%2/%7 %4", Fields("AC/DC", "Live?", "T.N.T."), "AC_DC/Live_/", "03 T.N.T"},
      {"%l1 - %u2", Fields("Artist", "Album", "x"), "", "artist - ALBUM"},
      {"%f4 %c4", Fields("a", "b", "rock 'n' roll (live)"), "", "Rock 'n' roll (live) Rock 'n' Roll (Live)"},
      {"%x4 %lu1", Fields("a", "b", "t"), "", "%x4 %lu1"},
      {"%4", Fields("a", "b", "100%1 pure"), "", "100%1 pure"},
      {"%y%g%a%9 %Y %G %A %5 %6 %8", Fields("Art", "b", "t"), "", "%y%g%a%9 1999 Rock Art 0000abcd 12345678 12"},
      {"%7-%4%", Fields("a", "b", "t"), "", "03-t%"},
      {"Rock \\\\ Live\\Intro", Fields("a", "b", "t"), "Rock/Live/", "Intro"},
      {"%1/%2", Fields("..", "b", "t"), "", "b"},
      {"/music/%1/%2", Fields("A", "b", "t"), "/music/A/", "b"},
  };
  // Both "\" and "/" start a new folder, and '?' and '/' inside values become '_'. Unknown codes
  // such as %x4, %lu1 and lowercase %y stay literal, and a '%' coming from a value is not expanded
  // again. A ".." value is dropped as a folder, and a leading "/" keeps the path absolute.
  for (auto& c : cases) {
    ExpandedName n = ExpandFileNameFormat(c.format, c.fields, kDefaultRilc);
    EXPECT_EQ(n.dir, c.dir) << c.format;
    EXPECT_EQ(n.name, c.name) << c.format;
  }
}

TEST(ReplaceIllegalChars, UsesTheSubstitutionTable) {
  struct Case {
    const char* value;
    const char* rilc;
    const char* out;
  } cases[] = {
      {"  a:b  ", "5F 5F 00 5F 5F 5F 5F 5F 5F 20", "ab"},
      {"a:b c/d", "", "a b c d"},
      {"what?...", "5F 5F 5F 5F 5F 5F 5F 5F 5F 20", "what_"},
      {"a b", "5F 5F 5F 5F 5F 5F 5F 5F 5F 2D", "a-b"},
      {"x/y\\z", "5F 5F 5F 5F 2F 5C 5F 5F 5F 20", "x_y_z"},  // a separator never comes back in
      {"<>:\"\\/|*?", "5F 5F 5F 5F 5F 5F 5F 5F 5F 20", "_________"},
  };
  // With an empty table, ':' and '/' become blanks. Trailing dots are dropped, so "what?..." gives
  // "what_". A table entry that maps to a path separator still yields '_'.
  for (auto& c : cases) EXPECT_EQ(ReplaceIllegalChars(c.value, c.rilc), c.out) << c.value;
}

TEST(ApplyCaseMode, ConvertsEveryMode) {
  struct Case {
    const char* in;
    int mode;
    const char* out;
  } cases[] = {
      {"It's a One-Man SHOW", kCaseNone, "It's a One-Man SHOW"},
      {"ÄÖÜ Straße", kCaseLower, "äöü straße"},
      {"äöü éa", kCaseUpper, "ÄÖÜ ÉA"},
      {"élan VITAL", kCaseFirst, "Élan vital"},
      {"it's a one-man show", kCaseWords, "It's A One-Man Show"},
      {"o'neil", kCaseWords, "O'neil"},
      {"x", kCaseWords, "X"},
      {"", kCaseFirst, ""},
      {"Artist / Song", kCaseSwap, "Song / Artist"},
      {" / Song", kCaseSwap, " / Song"},
      {"no slash", kCaseSwap, "no slash"},
  };
  // kCaseSwap swaps the two sides of " / " only when text stands before it. Words mode capitalizes
  // after a blank or hyphen but not after an apostrophe.
  for (auto& c : cases) EXPECT_EQ(ApplyCaseMode(c.in, c.mode), c.out) << c.in << " mode " << c.mode;
}

TEST(SplitTrackTitle, SplitsOnlyPastTheFirstCharacter) {
  // The title is split only when splitting is on and the separator is not its first character.
  // Otherwise the album artist is used and the title is kept whole.
  SplitTitle s = SplitTrackTitle("Artist X / Song Y", "Album Artist", true, '/');
  EXPECT_EQ(s.artist, "Artist X");
  EXPECT_EQ(s.title, "Song Y");
  s = SplitTrackTitle("/Song", "Album Artist", true, '/');
  EXPECT_EQ(s.artist, "Album Artist");
  EXPECT_EQ(s.title, "/Song");
  s = SplitTrackTitle("A / B", "Album Artist", false, '/');
  EXPECT_EQ(s.artist, "Album Artist");
  EXPECT_EQ(s.title, "A / B");
}

TEST(ExpandFileNameFormat, NoValueLeadsOutOfTheFolderWhateverTheTable) {
  // Values built to turn into "." or ".." after some clean-up step, in every table the settings
  // page can make: underscores, removal, blanks, and a dot for the blank.
  const char* values[] = {"..", ". .", ".. .", " .. ", "...", "..\t", "\t..", ".\x01.", "..\r\n", "\x7f..",
                          "../..", "..\\..", " ", "", ". . .", ".\xc2\xa0."};
  const char* tables[] = {kDefaultRilc.c_str(), "", "00 00 00 00 00 00 00 00 00 00", "5F 5F 5F 5F 5F 5F 5F 5F 5F 2E"};
  const char* formats[] = {"%1/%2/%7 %4", "%A/%G/%Y/%4", "%l1/%u2/%c4/%f4", "%1%2/%4%1/%4"};
  // 4 tables × 4 formats × 16 values give 256 expansions. When a result has only a folder, "_"
  // stands in for the name so the folder alone is checked.
  for (const char* table : tables)
    for (const char* format : formats)
      for (const char* v : values) {
        // The same value goes into the artist, album, title, year, genre and album artist, so
        // every format puts it into each folder level.
        NameFields f{v, v, "3", v, "0000abcd", "12345678", "03", "12", v, v, v};
        ExpandedName n = ExpandFileNameFormat(format, f, table);
        if (!n.dir.empty() || !n.name.empty()) {
          EXPECT_TRUE(IsSafeRelativePath(n.dir + (n.name.empty() ? "_" : n.name)))
              << "format " << format << " value '" << v << "' table '" << table << "': " << n.dir << n.name;
        }
      }
  // A format's own ".." levels go too; an absolute format stays absolute.
  EXPECT_EQ(ExpandFileNameFormat("../%1/./%4", Fields("A", "B", "t"), kDefaultRilc).dir, "A/");
  // The ".." level is dropped rather than resolved, so "/lists/../%1/x" keeps "/lists/" and adds
  // only A.
  EXPECT_EQ(ExpandFileNameFormat("/lists/../%1/x", Fields("A", "B", "t"), kDefaultRilc).dir, "/lists/A/");
}

using TrackPathTest = PipelineFixture;

// The title is repeated until it exceeds 300 bytes and contains two-byte letters. The name is cut
// to between kMaxNameBytes - 3 and kMaxNameBytes, stays valid UTF-8, and keeps ".flac". The second
// format puts the equally long album into a folder.
TEST_F(TrackPathTest, LongNamesAreCutOnCharacterBoundariesKeepingTheExtension) {
  CTrackTask t;
  t.m_nTrackNumber = 1;
  t.m_nTotalTracks = 1;
  std::string title;
  while (title.size() < 300) title += "Sinfonía n.º 9 «Coral» ";  // two-byte letters, cut anywhere
  t.m_strTrackName = title;
  t.m_strAlbum = title;
  for (const char* format : {"%7 %4", "%2/%7 %4"}) {
    Config().FileFormatString = format;
    ASSERT_TRUE(SetTrackOutputPath(t, "flac")) << format;
    std::string name = FileNameOf(t.m_strFile);
    EXPECT_LE(name.size(), kMaxNameBytes);
    EXPECT_GE(name.size(), kMaxNameBytes - 3);
    EXPECT_EQ(name.substr(name.size() - 5), ".flac");
    EXPECT_TRUE(plym::IsValidUtf8(name)) << name;
    EXPECT_EQ(name.substr(0, 10), "01 Sinfon\xc3");
    // The part below the configured output root must be safe as well.
    std::string folder = t.m_strOutputDir.substr(Config().GetMP3OutputDir().size());
    EXPECT_TRUE(IsSafeRelativePath(folder + name)) << folder << name;
    // A longer extension still fits.
    EXPECT_LE(FileNameOf(ReplaceExtension(t.m_strFile, "wavpack")).size(), kMaxNameBytes);
  }
}

TEST_F(TrackPathTest, BuildsThePathWithOffsetAndExtension) {
  CTrackTask t;
  t.m_nTrackNumber = 3;
  t.m_nTotalTracks = 12;
  t.m_strTrackName = "Intro";
  Config().FileFormatString = "%7-%4";
  // %7 pads to two digits. The offset of 10 adds to both the track number (3 to 13) and the total
  // (12 to 22).
  EXPECT_EQ(BuildTrackFileName(t).name, "03-Intro");
  t.m_nTrackOffset = 10;
  Config().FileFormatString = "%7-%4 of %8";
  EXPECT_EQ(BuildTrackFileName(t).name, "13-Intro of 22");

  t.m_nTrackOffset = 0;
  t.m_strArtist = "AC/DC";
  t.m_strAlbum = "Live?";
  t.m_strTrackName = "T.N.T.";
  Config().FileFormatString = "%1\\%2\\%7 %4";
  // The path is rooted at the fixture's output folder, home/out. The expansion gives "03 T.N.T",
  // and appending the extension gives "03 T.N.T.flac".
  SetTrackOutputPath(t, "flac");
  EXPECT_EQ(t.m_strOutputDir, home / "out/AC_DC/Live_/");
  EXPECT_EQ(t.m_strFile, home / "out/AC_DC/Live_/03 T.N.T.flac");

  EXPECT_TRUE(CreateOutputDirectory(t.m_strOutputDir));
  EXPECT_TRUE(plym::IsDirectory(t.m_strOutputDir));
  // An empty path fails, and so does a folder below a regular file.
  EXPECT_FALSE(CreateOutputDirectory(""));
  plym::test::WriteFile(home / "file", "x");
  EXPECT_FALSE(CreateOutputDirectory(home / "file/sub/"));
}

TEST(PathHelpers, SplitNamesAndExtensions) {
  // Only the part after the last dot of the file name is replaced. A dot in a folder name is
  // ignored, and a name without an extension gets one appended.
  EXPECT_EQ(ReplaceExtension("/a/b.c/03 T.N.T.ext", "mp3"), "/a/b.c/03 T.N.T.mp3");
  EXPECT_EQ(ReplaceExtension("/a/b.c/name", "wav"), "/a/b.c/name.wav");
  EXPECT_EQ(FileNameOf("/a/b/c.wav"), "c.wav");
  EXPECT_EQ(DirectoryOf("/a/b/c.wav"), "/a/b/");
  EXPECT_EQ(StripExtension("/a/b/c.wav"), "/a/b/c");
}

}  // namespace
