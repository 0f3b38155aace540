// The album record's local sources and their order: local store (a hook), CDPlayer.ini, the Winamp
// CD database, CD-Text; and what SaveCDInfo, SetGenre and GetCDDBCat do.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/Paths.h"
#include "disc/CDInfo.h"
#include "disc/DiscTestSupport.h"
#include "disc/DreloLibrary.h"
#include "disc/IniDocument.h"

using namespace plym::test;

namespace {

// Each test starts from a three-track record with tracks at 0, 15000 and 30000 and the lead-out at
// 45000. The disc ID is computed and Init has set the default texts. TearDown clears the hooks and
// unloads the library, so neither carries into the next test.
class LocalSources : public ::testing::Test {
 protected:
  void SetUp() override {
    info.SetToc(MakeToc({{1, false, 0}, {2, false, 15000}, {3, false, 30000}, {DR_TOC_LEADOUT, false, 45000}}));
    info.CalculateDiscID();
    info.Init();
  }
  void TearDown() override {
    GetCDInfoHooks() = CDInfoHooks{};
    UnloadDreloLibrary();
  }
  std::string IniPath() const { return CDInfo::CDPlayerIniPath(); }

  // Winamp database: magic, index offset, index records, then one record per disc.
  void WriteWinampDB(uint32_t magic, uint32_t discId, const std::vector<std::string>& strings, bool cut = false) {
    // Values are written little-endian. Bytes 8–31 hold two three-word index records. The first is
    // for disc 0x11111111. The second pairs discId with its record at offset 32.
    std::string db;
    auto u32 = [&db](uint32_t v) {
      for (int i = 0; i < 4; ++i) db.push_back(char((v >> (8 * i)) & 0xFF));
    };
    u32(magic);
    u32(8);           // index right after the header
    u32(0x11111111);  // another disc first
    u32(0);
    u32(0);
    u32(discId);
    u32(0);
    u32(32);          // record offset
    // The record's first 12 bytes, filled with 0x7F, are skipped by the reader. Then come three
    // NUL-terminated strings, a count of the remaining strings, and the remaining strings. Callers
    // pass at least three strings, so the count never goes below zero.
    db.resize(32 + 12, '\x7F');  // 12 bytes the reader skips
    for (size_t i = 0; i < 3 && i < strings.size(); ++i) db += strings[i] + '\0';
    u32(uint32_t(strings.size() - 3));
    for (size_t i = 3; i < strings.size(); ++i) db += strings[i] + '\0';
    // Removing the final NUL leaves the file ending inside the last name.
    if (cut) db.pop_back();
    env.config().WinampDBPath = env / "winamp/";
    plym::CreateDirectories(env / "winamp");
    WriteFile(env / "winamp/in_cdda.cdb", db);
  }

  DiscTestEnvironment env;
  CDInfo info;
};

TEST_F(LocalSources, CDPlayerIniSectionAndKeyRules) {
  std::string header = info.GetVolIDText();
  // The section header is written in lower case with blanks after "]". The record still finds its
  // section, so section names are matched without regard to case.
  for (char& c : header) c = char(std::tolower(c));
  WriteFile(IniPath(), "stray=line before any section\n[" + header + "]  \nartist=Foo\ntitle=Bar\n1=Second\n"
                       "year=1999\ngenre=Jazz\n[OTHER]\nartist=x\n");
  ASSERT_TRUE(info.ReadCDPlayerIni());
  EXPECT_EQ(info.GetArtist(), "Foo");
  EXPECT_EQ(info.GetTitle(), "Bar");
  EXPECT_EQ(info.GetYear(), "1999");
  EXPECT_EQ(info.GetGenre(), "Jazz");
  // Track keys are zero-based. Key 1 names the second track, and key 0 is absent.
  EXPECT_EQ(info.GetTrackName(0), "AudioTrack 01");  // key 0 missing: the current name stays
  EXPECT_EQ(info.GetTrackName(1), "Second");

  struct Case {
    const char* name;
    std::string body;
  };
  for (const Case& c : {Case{"blank before =", "artist =Foo\ntitle=Bar\n"},
                        Case{"empty artist with a title", "artist=\ntitle=Bar\n"}}) {
    SCOPED_TRACE(c.name);
    WriteFile(IniPath(), "[" + info.GetVolIDText() + "]\n" + c.body);
    // Each case reads into a copy, so a partly read file cannot change the fixture's record.
    CDInfo fresh = info;
    EXPECT_FALSE(fresh.ReadCDPlayerIni());
  }
}

TEST_F(LocalSources, SaveCDPlayerIniAppendsASectionInKeyOrder) {
  WriteFile(IniPath(), "[KEEP]\nartist=Other\nnote=kept\n");
  info.SetArtist("A");
  info.SetTitle("T");
  info.SetYear("2001");
  info.SetTrackName("One", 0);
  info.SetTrackName("Two", 1);
  info.SetTrackName("Three", 2);
  info.SaveCDPlayerIni();
  // A new section is appended after the existing ones, with a blank line before it. Its keys are
  // written in a fixed order: entryType, artist, title, numTracks, the track names, numplay, year
  // and genre. An unset genre is written as "Unknown".
  EXPECT_EQ(ReadFile(IniPath()), "[KEEP]\nartist=Other\nnote=kept\n\n[" + info.GetVolIDText() +
                                     "]\nentryType=1\nartist=A\ntitle=T\nnumTracks=3\n0=One\n1=Two\n2=Three\n"
                                     "numplay=3\nyear=2001\ngenre=Unknown\n");
  // Saving again replaces the values in place.
  info.SetTitle("T2");
  info.SaveCDPlayerIni();
  CIniDocument doc;
  ASSERT_TRUE(doc.Load(IniPath()));
  EXPECT_EQ(doc.GetValue(info.GetVolIDText(), "title", std::string()), "T2");
  // Looking up "keep" and "NOTE" finds the other section's key, so the document matches section
  // and key names regardless of case.
  EXPECT_EQ(doc.GetValue("keep", "NOTE", std::string()), "kept");
}

TEST_F(LocalSources, WinampDatabase) {
  struct Case {
    const char* name;
    uint32_t magic, id;
    bool cut;
    int result;
    std::string title, track3;
  };
  // The strings give, in order, title, artist, a string the reader skips, then track names A, B
  // and C. A wrong disc ID or magic leaves the defaults and returns 0. A cut file also returns 0,
  // but the title and names read before the cut stay in the record.
  const Case cases[] = {
      {"match", 0xBEEFF00D, info.GetDiscID(), false, 1, "Album", "C"},
      {"no matching disc", 0xBEEFF00D, 0x12345678, false, 0, "no title", "AudioTrack 03"},
      {"foreign file", 0xDEADBEEF, info.GetDiscID(), false, 0, "no title", "AudioTrack 03"},
      {"file ends inside the last name", 0xBEEFF00D, info.GetDiscID(), true, 0, "Album", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWinampDB(c.magic, c.id, {"Album", "Artist", "skipped", "A", "B", "C"}, c.cut);
    CDInfo record = info;
    EXPECT_EQ(record.ReadFromWinampDB(), c.result);
    EXPECT_EQ(record.GetTitle(), c.title);
    EXPECT_EQ(record.GetTrackName(2), c.track3);
  }
  env.config().WinampDBPath.clear();
  // With no database path set, nothing is read and the result is 0.
  EXPECT_EQ(info.ReadFromWinampDB(), 0);
}

TEST_F(LocalSources, TextFromFilesIsCleanedWhereItEnters) {
  // Another program's files may hold Latin-1, escape sequences or stray control bytes.
  WriteFile(IniPath(), "[" + info.GetVolIDText() + "]\nartist=Caf\xE9\x1B[31m\ntitle=A\x01" "B\n0=T\xC3\xA4\x7F\n");
  ASSERT_TRUE(info.ReadCDPlayerIni());
  // 0xE9 becomes the UTF-8 pair C3 A9. ESC, 0x01 and 0x7F are dropped, while the printable "[31m"
  // after the ESC stays. Text that is already UTF-8 passes through unchanged.
  EXPECT_EQ(info.GetArtist(), "Caf\xC3\xA9[31m");
  EXPECT_EQ(info.GetTitle(), "AB");
  EXPECT_EQ(info.GetTrackName(0), "T\xC3\xA4");

  WriteWinampDB(0xBEEFF00D, info.GetDiscID(), {"Al\rbum", "\xC4rtist", "skipped", "One\x1B]0;x\x07", "Two"});
  CDInfo record = info;
  ASSERT_EQ(record.ReadFromWinampDB(), 1);
  // Carriage return, ESC and BEL are dropped, and 0xC4 becomes C3 84.
  EXPECT_EQ(record.GetTitle(), "Album");
  EXPECT_EQ(record.GetArtist(), "\xC3\x84rtist");
  EXPECT_EQ(record.GetTrackName(0), "One]0;x");

  // The same rule holds for edits made through the setters.
  record.SetGenre("Rock\n[other]");
  EXPECT_EQ(record.GetGenre(), "Rock[other]");
}

TEST_F(LocalSources, ChainStopsAtTheFirstSourceThatKnowsTheDisc) {
  // CD-Text through the library double.
  ASSERT_EQ(LoadDreloLibrary(BinDir() + "/DreloScript.so"), DR_OK);
  // Four leading bytes are followed by one 18-byte pack: the header 80 00 00 00, the 12 text bytes
  // and two zero bytes. The bytes are written as hex digits on the script's cdtext line. "Album"
  // becomes the album title.
  std::string packs = "00000000";
  const char text[] = "Album\0Song A";  // 12 bytes
  char pack[64];
  std::snprintf(pack, sizeof pack, "80000000");
  packs += pack;
  for (size_t i = 0; i < 12; ++i) {
    std::snprintf(pack, sizeof pack, "%02X", unsigned(uint8_t(text[i])));
    packs += pack;
  }
  packs += "0000";
  WriteFile(env / "disc.script", "track 1 audio 0\ntrack 2 audio 15000\ntrack 3 audio 30000\nleadout 45000\ncdtext " +
                                     packs + "\n");
  ASSERT_EQ(DreloLib().SelectDrive(DreloLib().AddImageDrive(env / "disc.script", false)), DR_OK);

  CMivuDoc doc;
  // No file source knows the disc yet, so the record gets its text from CD-Text.
  ASSERT_EQ(doc.ReadCDInfo(), DR_OK);
  EXPECT_EQ(doc.GetCDInfo().GetInfoSource(), CDInfoSource::CDText);
  EXPECT_EQ(doc.GetCDInfo().GetTitle(), "Album");

  // A Winamp database without the disc passes on to CD-Text too.
  WriteWinampDB(0xBEEFF00D, 0x12345678, {"W", "W", "W", "w1"});
  EXPECT_EQ(doc.GetCDInfo().ReadCDInfo(), CDInfoSource::CDText);
  WriteWinampDB(0xBEEFF00D, doc.GetCDInfo().GetDiscID(), {"W", "W", "W", "w1"});
  EXPECT_EQ(doc.GetCDInfo().ReadCDInfo(), CDInfoSource::WinampDB);

  WriteFile(IniPath(), "[" + doc.GetCDInfo().GetVolIDText() + "]\nartist=Ini\n");
  EXPECT_EQ(doc.GetCDInfo().ReadCDInfo(), CDInfoSource::CDPlayerIni);
  EXPECT_EQ(doc.GetCDInfo().GetArtist(), "Ini");

  int localCalls = 0;
  GetCDInfoHooks().readLocalCDDB = [&](CDInfo& record) {
    ++localCalls;
    record.SetArtist("Local");
    return true;
  };
  EXPECT_EQ(doc.GetCDInfo().ReadCDInfo(), CDInfoSource::LocalCDDB);
  EXPECT_EQ(doc.GetCDInfo().GetArtist(), "Local");
  // The hook runs once, and nothing after it is read.
  EXPECT_EQ(localCalls, 1);
}

TEST_F(LocalSources, NoTracksReadsNothing) {
  int localCalls = 0;
  // The hook would succeed if it were called. An empty TOC must stop the chain before any source,
  // so the count stays 0.
  GetCDInfoHooks().readLocalCDDB = [&](CDInfo&) { return ++localCalls > 0; };
  CDInfo empty;
  empty.SetToc({});
  EXPECT_EQ(empty.ReadCDInfo(), CDInfoSource::None);
  EXPECT_EQ(localCalls, 0);
  EXPECT_EQ(empty.GetArtist(), "no artist");
}

// SaveToLocalCDDB decides whether the local hook is called, and SaveToCDPlayer whether
// CDPlayer.ini is written. Each is tested with the other switched off.
TEST_F(LocalSources, SaveCDInfoFollowsTheSettings) {
  int stored = 0;
  GetCDInfoHooks().saveLocalCDDB = [&](CDInfo&) { ++stored; return true; };
  env.config().SaveToLocalCDDB = 1;
  env.config().SaveToCDPlayer = 0;
  info.SaveCDInfo();
  EXPECT_EQ(stored, 1);
  EXPECT_FALSE(plym::FileExists(IniPath()));
  env.config().SaveToLocalCDDB = 0;
  env.config().SaveToCDPlayer = 1;
  info.SaveCDInfo();
  EXPECT_EQ(stored, 1);
  EXPECT_TRUE(plym::FileExists(IniPath()));
}

TEST_F(LocalSources, GenreAndCategory) {
  const std::string genreFile = UserGenreFilePath();
  // An unknown genre is added to the shared genre table and written to the user genre file.
  info.SetGenre("Plym Wave");
  EXPECT_EQ(info.GetGenre(), "Plym Wave");
  EXPECT_GE(env.genres().FindName("Plym Wave"), 0);
  ASSERT_TRUE(plym::FileExists(genreFile));
  std::remove(genreFile.c_str());
  // A genre the table already knows does not rewrite the file, so the removed file stays absent.
  info.SetGenre("Plym Wave");  // known now: nothing is saved
  EXPECT_FALSE(plym::FileExists(genreFile));
  // The new genre's category is "misc".
  EXPECT_EQ(info.GetCDDBCat(), "misc");

  // A disc from the CDDB keeps its category; any other takes its genre's.
  info.SetGenre("Jazz");
  info.SetCDDBCat("blues");
  // A revision of 0 or more marks a disc from the CDDB, whose stored category is kept. At -1 the
  // category comes from the genre.
  info.SetRevision(3);
  EXPECT_EQ(info.GetCDDBCat(), "blues");
  info.SetRevision(-1);
  EXPECT_EQ(info.GetCDDBCat(), env.genres().CategoryOfGenre("Jazz"));
}

TEST(CDInfoDefaults, SlotsBeyondTheDiscKeepAudioTrackNames) {
  CDInfo info;
  info.SetToc(MakeToc({{1, false, 0}, {2, true, 100}, {DR_TOC_LEADOUT, false, 200}}));
  info.Init();
  // Slot 0 is an audio track, slot 1 is the data track, and slots past the disc keep audio names.
  EXPECT_EQ(info.GetTrackName(0), "AudioTrack 01");
  EXPECT_EQ(info.GetTrackName(1), "DataTrack 02");
  EXPECT_EQ(info.GetTrackName(49), "AudioTrack 50");
  EXPECT_EQ(info.GetTrackName(99), "AudioTrack 100");
  // The record has 100 name slots. Index 99 is "AudioTrack 100", and index 100 gives an empty
  // name.
  EXPECT_EQ(info.GetTrackName(100), "");
  EXPECT_EQ(info.GetSubmittedVia(), "Mivu(local)");
  EXPECT_EQ(info.GetRevision(), -1);
}

}  // namespace
