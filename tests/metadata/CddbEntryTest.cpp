/*
 * Checks how CDdb writes and parses xmcd database entries for a three-track disc. It covers the
 * exact text WriteEntry produces, splitting of long values and joining of continued keys, how
 * DTITLE becomes artist and title, where genre and year come from, and which names SetCategory
 * accepts. Each test works through a CDdb wrapped around the fixture's CDInfo, so parse results
 * are checked on the record itself.
 */
#include "core/TextUtil.h"
#include "disc/GenreTable.h"
#include "metadata/TextFile.h"
#include "metadata/cddb.h"
#include "metadata/MetaTestSupport.h"

using plym::test::ReadFile;
using plym::test::SetAudioToc;

namespace {

class CddbEntryTest : public plym::test::MetadataTest {
 protected:
  void SetUp() override {
    MetadataTest::SetUp();
    // Tracks at 0, 15000 and 30000 with lead-out 89850 give offsets 150, 15150, 30150 and 1200
    // seconds in the written header.
    SetAudioToc(info, {0, 15000, 30000}, 89850);
  }
  CDInfo info;
};

TEST_F(CddbEntryTest, WriterEmitsEveryLineInOrder) {
  info.SetArtist("Artist");
  info.SetTitle("Album");
  info.SetYear("1999");
  info.SetGenre("Rock");
  info.SetExtDisc("notes");
  info.SetRevision(101);
  for (int n = 0; n < 3; ++n) info.SetTrackName("T" + std::to_string(n), n);
  info.SetExtTrackName("x", 1);
  CDdb cddb(&info);
  const std::string file = home / "entry.txt";
  // As the two calls here show, the first flag adds the #FILENAME line and the second selects CR
  // LF line ends.
  ASSERT_TRUE(cddb.WriteEntry(file, true, false));
  const std::string id = cddb.DiscIdText();
  // The year also goes into EXTD as a YEAR: tag, and every track gets an EXTT line even when
  // empty. The revision line reads 0 here although 101 was set.
  EXPECT_EQ(ReadFile(file), "#FILENAME=" + id +
                                "\n# xmcd CD database file\n#\n# Track frame offsets:\n#\t150\n#\t15150\n#\t30150\n#\n"
                                "# Disc length: 1200 seconds\n#\n# Revision: 0\n# Submitted via: Mivu(local)\n#\n"
                                "DISCID=" + id + "\nDTITLE=Artist / Album\nDYEAR=1999\nDGENRE=Rock\n"
                                "TTITLE0=T0\nTTITLE1=T1\nTTITLE2=T2\nEXTD=notes YEAR: 1999\nEXTT0=\nEXTT1=x\nEXTT2=\n"
                                "PLAYORDER=\n");
  info.SetRevision(-1);
  ASSERT_TRUE(cddb.WriteEntry(home / "crlf.txt", false, true));
  const std::string crlf = ReadFile(home / "crlf.txt");
  EXPECT_EQ(crlf.substr(0, 25), "# xmcd CD database file\r\n");
  EXPECT_NE(crlf.find("# Revision: -1\r\n"), std::string::npos);
  // A file in a folder that does not exist cannot be written, and WriteEntry reports failure.
  EXPECT_FALSE(cddb.WriteEntry(home / "no/such/dir/file", false, false));
}

TEST_F(CddbEntryTest, LongValuesSplitAt254Characters) {
  const std::string file = home / "kv.txt";
  {
    CTextFile f;
    ASSERT_TRUE(f.Open(file, CTextFile::kWrite));
    CDdb::WriteKeyValue(f, "TTITLE3", std::string(300, 'a'));
    CDdb::WriteKeyValue(f, "EXTD", "");
  }
  // Each line, key and '=' included, stays within 254 bytes: 8 + 246, then the remaining 54. An
  // empty value still gets its line.
  EXPECT_EQ(ReadFile(file), "TTITLE3=" + std::string(246, 'a') + "\nTTITLE3=" + std::string(54, 'a') + "\nEXTD=\n");

  // A character that would straddle the 254th byte moves to the next line whole.
  std::string umlauts;
  // 150 two-byte characters, 300 bytes in all.
  for (int i = 0; i < 150; ++i) umlauts += "\xC3\xA4";
  {
    CTextFile f;
    ASSERT_TRUE(f.Open(file, CTextFile::kWrite));
    CDdb::WriteKeyValue(f, "TTITLE0", "x" + umlauts);
  }
  const std::string text = ReadFile(file);
  const size_t nl = text.find('\n');
  // "TTITLE0=" and "x" take 9 bytes, and 122 characters bring the line to 253. A 123rd character
  // would end at byte 255, so the line stops at 253.
  EXPECT_EQ(nl, 253u);
  EXPECT_TRUE(plym::IsValidUtf8(text.substr(0, nl)));
  EXPECT_EQ(text.substr(nl + 1, 8), "TTITLE0=");
  info.Init();
  // Continued keys are joined before decoding, so a split after 244 bytes (122 whole characters)
  // rebuilds the title.
  CDdb(&info).ParseEntry("TTITLE0=x" + umlauts.substr(0, 244) + "\nTTITLE0=" + umlauts.substr(244) + "\n");
  EXPECT_EQ(info.GetTrackName(0), "x" + umlauts);
}

TEST_F(CddbEntryTest, ReaderTakesTitlesArtistAndSlots) {
  struct Case {
    const char* dtitle;
    const char* artist;
    const char* title;
  } cases[] = {
      {"DTITLE=Artist / Album\n", "Artist", "Album"},
      {"DTITLE=No separator here\n", "", "No separator here"},
      {"DTITLE=A / One-letter artist\n", "", "A / One-letter artist"},
      {"DTITLE=Long Art \nDTITLE=ist / Alb\nDTITLE=um\n", "Long Art ist", "Album"},
      {"TTITLE5=DTITLE=Planted / Title\nDTITLE=Artist / Album\n", "Artist", "Album"},
  };
  // DTITLE lines are joined before the split at " / ", and a one-letter artist is not split off. A
  // DTITLE inside a track value is plain text. Every case also adds TTITLE0 continued on a later
  // line, a slot beyond the disc's three tracks and an extended title for slot 1.
  for (const Case& c : cases) {
    CDdb cddb(&info);
    cddb.ParseEntry(std::string(c.dtitle) + "TTITLE0=zero\nTTITLE12=twelve\nTTITLE0= more\nEXTT1=ext\n");
    EXPECT_EQ(info.GetArtist(), c.artist) << c.dtitle;
    EXPECT_EQ(info.GetTitle(), c.title) << c.dtitle;
    EXPECT_EQ(info.GetTrackName(0), "zero more");
    EXPECT_EQ(info.GetTrackName(12), "twelve");
    EXPECT_EQ(info.GetTrackName(1), "");  // slots the entry does not mention are emptied
    EXPECT_EQ(info.GetExtTrackName(1), "ext");
  }
}

TEST_F(CddbEntryTest, DiscTitleReadsBackAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"Artist", "Album"}, {"", "Album"}, {"", ""}, {"", "AC / DC Live"}, {"", "A / B"}, {"Artist", "Side A / Side B"}, {"X", "One-letter artist"}};
  // Each pair is written and parsed back and must come back unchanged. This includes titles that
  // hold " / " and an empty or one-letter artist, which the reader rules above would otherwise
  // split differently.
  for (const auto& [artist, title] : cases) {
    info.Init();
    info.SetArtist(artist);
    info.SetTitle(title);
    const std::string file = home / "roundtrip.txt";
    // Removes the file left by the previous pair before writing.
    std::remove(file.c_str());
    ASSERT_TRUE(CDdb(&info).WriteEntry(file, false, false));
    CDInfo back;
    CDdb(&back).ParseEntry(ReadFile(file));
    EXPECT_EQ(back.GetArtist(), artist) << artist << "|" << title;
    EXPECT_EQ(back.GetTitle(), title) << artist << "|" << title;
  }
}

TEST_F(CddbEntryTest, GenreAndYearFromDGenreOrExtd) {
  // The second argument of LoadEntry becomes the raw category in every case and supplies the genre
  // only when the entry has no DGENRE or ID3G. With DGENRE present, the EXTD year is not used
  // although its tags are still cut from the notes. ID3G placed before YEAR leaves the year empty.
  // An empty DGENRE gives an empty genre, not the category's.
  struct Case {
    const char* entry;
    const char* genre;
    const char* year;
    const char* extd;
  } cases[] = {
      {"DGENRE=Jazz\nEXTD=Notes YEAR: 1987 ID3G: 17\n", "Jazz", "", "Notes"},
      {"EXTD=Notes YEAR: 1987 ID3G: 17\n", "Rock", "1987", "Notes"},
      {"EXTD=Notes ID3G: 17 YEAR: 1987\n", "Rock", "", "Notes"},
      {"DYEAR= 2001 \nEXTD=plain\n", "Blues", "2001", "plain"},
      {"DGENRE=\n", "", "", ""},
      // Keys count only at the start of a line: values that hold them are text.
      {"DGENRE=Jazz\nTTITLE0=DYEAR=1950 DGENRE=Pop\nEXTT0=# Revision: 9\n", "Jazz", "", ""},
  };
  for (const Case& c : cases) {
    CDdb cddb(&info);
    cddb.LoadEntry(c.entry, "blues");
    EXPECT_EQ(info.GetGenre(), c.genre) << c.entry;
    EXPECT_EQ(info.GetYear(), c.year) << c.entry;
    EXPECT_EQ(info.GetExtDisc(), c.extd) << c.entry;
    EXPECT_EQ(info.GetCDDBCatRaw(), "blues");
  }
}

TEST_F(CddbEntryTest, RevisionAndSubmittedViaAndCrLf) {
  const std::string lf = "# Revision: 7\n# Submitted via: Tool 1.0\nDTITLE=A1 / B\nTTITLE1=x\n";
  std::string crlf;
  // Builds the CR LF twin of lf; both line-end styles must give the same record.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {lf, crlf}) {
    CDdb cddb(&info);
    cddb.ParseEntry(text);
    EXPECT_EQ(info.GetRevision(), 7);
    EXPECT_EQ(info.GetSubmittedVia(), "Tool 1.0");
    // A two-letter artist is split off, unlike the one-letter case in the reader test.
    EXPECT_EQ(info.GetArtist(), "A1");
    EXPECT_EQ(info.GetTitle(), "B");
    EXPECT_EQ(info.GetTrackName(1), "x");
  }
}

TEST_F(CddbEntryTest, SetCategoryBindsOnlyKnownNamesAndKeepsAChosenGenre) {
  CDdb cddb(&info);
  // A known lower-case category sets the raw category and, while no genre is chosen, the matching
  // genre.
  cddb.SetCategory("rock");
  EXPECT_EQ(info.GetGenre(), "Rock");
  EXPECT_EQ(info.GetCDDBCatRaw(), "rock");
  info.SetGenre("Jazz");
  // Once a genre is set, a new category only updates the raw category.
  cddb.SetCategory("blues");
  EXPECT_EQ(info.GetGenre(), "Jazz");
  EXPECT_EQ(info.GetCDDBCatRaw(), "blues");
  // A capitalized name and a path-like name are not known categories, so the raw category stays
  // "blues".
  cddb.SetCategory("Rock");
  EXPECT_EQ(info.GetCDDBCatRaw(), "blues");
  cddb.SetCategory("../etc");
  EXPECT_EQ(info.GetCDDBCatRaw(), "blues");
}

}  // namespace
