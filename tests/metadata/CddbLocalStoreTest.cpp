/*
 * Checks the local CDDB store in both layouts. LocalCDDBType 1 keeps one file per disc under its
 * category folder. Type 0 keeps range files that hold many entries separated by #FILENAME lines.
 * The fixture's disc has tracks at 32, 15032 and 30032 with a fixed disc ID. Put writes hand-made
 * files below the store root, so QueryLocal, GenerateFileName, RemoveEntry and WriteLocalEntry can
 * be checked against them.
 */
#include <filesystem>

#include "disc/GenreTable.h"
#include "metadata/cddb.h"
#include "metadata/MetaTestSupport.h"

using plym::test::ReadFile;
using plym::test::SetAudioToc;
using plym::test::WriteFile;

namespace {

// A hand-written entry for the test disc (tracks at 32, 15032, 30032; lead-out 89882: 1200 s).
std::string Entry(const std::string& title, const std::string& offsets = "#\t182\n#\t15182\n#\t30182\n",
                  int seconds = 1200) {
  // Offsets are the track starts plus 150. The entry has no DGENRE, so the genre must come from
  // the folder, and TTITLE1 is continued on a second line.
  return "# xmcd CD database file\n#\n# Track frame offsets:\n" + offsets + "#\n# Disc length: " +
         std::to_string(seconds) + " seconds\n#\n# Revision: 3\n# Submitted via: hand\n#\nDISCID=3f0a1b05\n"
         "DTITLE=Some Artist / " + title + "\nDYEAR=1990\nTTITLE0=One\nTTITLE1=Two and\nTTITLE1= more\nTTITLE2=Three\n"
         "EXTD=\nPLAYORDER=\n";
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

class CddbLocalStoreTest : public plym::test::MetadataTest {
 protected:
  void SetUp() override {
    MetadataTest::SetUp();
    // A lead-out of 89882 plus 150 is 90032 frames, which makes 1200 seconds after dividing by 75
    // and dropping the fraction.
    SetAudioToc(info, {32, 15032, 30032}, 89882);
    info.SetDiscID(0x3f0a1b05);
    // The concatenations below show the root ends in a separator.
    root = config().GetCDDBPath();
  }
  void Put(const std::string& relative, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root + relative).parent_path());
    WriteFile(root + relative, text);
  }
  CDInfo info;
  std::string root;
};

TEST_F(CddbLocalStoreTest, FindsHandWrittenUnixEntriesInEveryForm) {
  config().LocalCDDBType = 1;
  const std::string offsets = "#\t182\n#\t15182\n#\t30182\n";
  struct Case {
    std::string what, offsets;
    int seconds;
    bool crLf, found;
  } cases[] = {
      {"LF", offsets, 1200, false, true},
      {"CR LF", offsets, 1200, true, true},
      {"relative offsets", "#\t150\n#\t15150\n#\t30150\n", 1200, false, true},
      {"one second short", offsets, 1199, false, true},
      {"two seconds short", offsets, 1198, false, false},
      {"wrong last offset", "#\t182\n#\t15182\n#\t40000\n", 1200, false, false},
  };
  // Offsets 32 frames lower than the disc's still match, and a length one second short is
  // accepted. A length two seconds short, or a wrong last offset, is refused.
  for (const Case& c : cases) {
    const std::string text = Entry(c.what, c.offsets, c.seconds);
    Put("jazz/3f0a1b05", c.crLf ? WithCrLf(text) : text);
    // Init clears the record, so any title seen here must come from this case's file.
    info.Init();
    CDdb cddb(&info);
    EXPECT_EQ(cddb.QueryLocal(), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(info.GetTitle(), c.what);
      EXPECT_EQ(info.GetArtist(), "Some Artist") << c.what;
      EXPECT_EQ(info.GetTrackName(1), "Two and more") << c.what;
      EXPECT_EQ(info.GetGenre(), "Jazz") << c.what;
      EXPECT_EQ(info.GetCDDBCatRaw(), "jazz") << c.what;
      EXPECT_EQ(info.GetRevision(), 3) << c.what;
    }
  }
}

TEST_F(CddbLocalStoreTest, WindowsLayoutUsesTheRangeFileAndMarkers) {
  config().LocalCDDBType = 0;
  const std::string other = "#FILENAME=3e000000\n" + Entry("Other", "#\t1\n#\t2\n#\t3\n");
  // The range file holds three entries. Only the one whose marker names this disc is read,
  // although that marker is in upper case and the entry's lines end in CR LF.
  Put("rock/30to3f", other + "#FILENAME=3F0A1B05\n" + WithCrLf(Entry("Mine")) + "#FILENAME=3f999999\n" + Entry("Next"));
  CDdb cddb(&info);
  // An existing range file in the category that covers the ID's first byte is used. Without one,
  // the name runs from that byte to itself.
  EXPECT_EQ(cddb.GenerateFileName("rock"), root + "rock/30to3f");
  EXPECT_EQ(cddb.GenerateFileName("blues"), root + "blues/3fto3f");
  ASSERT_TRUE(cddb.QueryLocal());
  EXPECT_EQ(info.GetTitle(), "Mine");
  EXPECT_EQ(info.GetTrackName(2), "Three");
  EXPECT_EQ(info.GetCDDBCatRaw(), "rock");
}

TEST_F(CddbLocalStoreTest, ShortDirectoryNamesCutLongCategories) {
  config().LocalCDDBType = 1;
  config().CDBBLongDirNames = 0;
  CDdb cddb(&info);
  // With short names the folder is cut to eight characters; "rock" is short enough to stay as it
  // is.
  EXPECT_EQ(cddb.GenerateFileName("classical"), root + "classica/3f0a1b05");
  EXPECT_EQ(cddb.GenerateFileName("soundtrack"), root + "soundtra/3f0a1b05");
  EXPECT_EQ(cddb.GenerateFileName("rock"), root + "rock/3f0a1b05");
  // Only the eleven categories name folders.
  EXPECT_EQ(cddb.GenerateFileName("../../etc"), root + "misc/3f0a1b05");
  config().LocalCDDBType = 0;
  EXPECT_EQ(cddb.GenerateFileName("classical"), root + "classical/3fto3f");
  // The range file's folder keeps the full name even with short names, and is created for it.
  info.SetGenre("Classical");
  // Writing a Classical entry goes to the classical range file, whose folder is created as needed;
  // a fresh CDdb then finds it.
  ASSERT_TRUE(cddb.WriteLocalEntry());
  EXPECT_TRUE(std::filesystem::exists(root + "classical/3fto3f"));
  EXPECT_TRUE(CDdb(&info).QueryLocal());
}

TEST_F(CddbLocalStoreTest, RemovingTheMiddleEntryKeepsTheOthersIntact) {
  config().LocalCDDBType = 0;
  config().CDDBWriteAsDosFile = 1;
  const std::string first = "#FILENAME=3f000001\r\n# xmcd\r\nDTITLE=A / First\r\n";
  const std::string last = "#FILENAME=3f000002\r\n# xmcd\r\nDTITLE=C / Third\r\n";
  // CR LF entries surround this disc's entry, with the DOS-file option on.
  Put("rock/3fto3f", first + "#FILENAME=3f0a1b05\r\n" + WithCrLf(Entry("Mine")) + last);
  CDdb cddb(&info);
  ASSERT_TRUE(cddb.RemoveEntry(root + "rock/3fto3f"));
  // Exactly the other two entries remain, byte for byte and in order, and no ".new" file is left
  // behind.
  EXPECT_EQ(ReadFile(root + "rock/3fto3f"), first + last);
  EXPECT_FALSE(std::filesystem::exists(root + "rock/3fto3f.new"));
  // A missing file is reported as failure.
  EXPECT_FALSE(cddb.RemoveEntry(root + "rock/missing"));
}

TEST_F(CddbLocalStoreTest, WriteThenReadRoundTripsInBothLayouts) {
  for (int layout : {0, 1}) {
    config().LocalCDDBType = layout;
    info.Init();
    info.SetArtist("Writer");
    info.SetTitle("Round Trip " + std::to_string(layout));
    info.SetGenre("Reggae");
    info.SetTrackName("Only/One", 0);
    CDdb writer(&info);
    ASSERT_TRUE(writer.WriteLocalEntry());
    // Writing twice must leave one entry, so the file holds exactly one DTITLE.
    ASSERT_TRUE(writer.WriteLocalEntry());  // the second write replaces the first
    const std::string file = writer.GenerateFileName("reggae");
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.find("DTITLE="), text.rfind("DTITLE=")) << layout;
    // Writing also creates every category folder.
    for (int i = 0; i < kCddbCategoryCount; ++i) EXPECT_TRUE(std::filesystem::is_directory(root + kCddbCategories[i]));

    CDInfo reader;
    // A separate record with the same table of contents and ID reads the entry back, slash in a
    // track title included.
    SetAudioToc(reader, {32, 15032, 30032}, 89882);
    reader.SetDiscID(0x3f0a1b05);
    ASSERT_TRUE(CDdb(&reader).QueryLocal()) << layout;
    EXPECT_EQ(reader.GetTitle(), "Round Trip " + std::to_string(layout));
    EXPECT_EQ(reader.GetTrackName(0), "Only/One");
    EXPECT_EQ(reader.GetGenre(), "Reggae");
  }
}

}  // namespace
