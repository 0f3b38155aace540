/*
 * Tests how playlists and cue sheets are written. AddToPlayList appends a finished track to the
 * M3U and PLS lists named by Config().PlsFileFormatString, and CPlayList::EntryText decides
 * whether an entry is written relative to the list's directory. CueSheetText renders a section of
 * a disc as cue text, and WriteCueSheet stores that text. The fixture turns both playlists off, so
 * each test switches on only the formats it checks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "core/UserInterface.h"

#include "pipeline/CueSheet.h"
#include "pipeline/PipelineFixture.h"
#include "pipeline/PlayList.h"

namespace {

using PlayListTest = PipelineFixture;

// Collects each message instead of showing it, so a test can count and read them.
struct RecordingMessages : plym::NonInteractiveUserInterface {
  void ShowMessage(const std::string& text, plym::MessageKind) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

CTrackTask Task(const std::string& outFile, int track) {
  CTrackTask t;
  t.m_strArtist = "Artist";
  t.m_strAlbum = "Album";
  t.m_nTrackNumber = track;
  t.m_strFile = outFile;
  t.m_strOutFile = outFile;
  return t;
}

TEST_F(PlayListTest, DefaultPlaylistsCollectRelativeEntriesOnce) {
  Config().M3UPlayList = Config().PLSPlayList = 1;
  std::string out = Config().GetMP3OutputDir();
  // The third task repeats the first file, yet the lists hold it once; the sub/ entry stays
  // relative because it lies below the output directory.
  for (auto& t : {Task(out + "01-One.mp3", 1), Task(out + "sub/02-Two.mp3", 2), Task(out + "01-One.mp3", 1)})
    EXPECT_EQ(AddToPlayList(t, 2), 0);
  EXPECT_EQ(plym::test::ReadFile(out + "playlist.m3u"), "01-One.mp3\nsub/02-Two.mp3\n");
  EXPECT_EQ(plym::test::ReadFile(out + "playlist.pls"),
            "[playlist]\nNumberOfEntries=2\nVersion=2\nFile1=01-One.mp3\nFile2=sub/02-Two.mp3\n");
}

TEST_F(PlayListTest, FormatNamesThePlaylistAndAbsoluteDirectoriesStayPut) {
  Config().M3UPlayList = 1;
  std::string out = Config().GetMP3OutputDir();
  // %1, %2 and %8 become the artist, the album and AddToPlayList's second argument (12), giving
  // Artist/Album (12); with PLS off, only the .m3u appears.
  Config().PlsFileFormatString = "%1/%2 (%8)";
  AddToPlayList(Task(out + "Artist/01.mp3", 1), 12);
  EXPECT_EQ(plym::test::ReadFile(out + "Artist/Album (12).m3u"), "01.mp3\n");
  EXPECT_FALSE(plym::FileExists(out + "Artist/Album (12).pls"));

  // An absolute format puts the list outside the output directory, so its entry is the track's
  // full path.
  Config().PlsFileFormatString = home / "lists/all";
  AddToPlayList(Task(out + "x.mp3", 1), 1);
  EXPECT_EQ(plym::test::ReadFile(home / "lists/all.m3u"), out + "x.mp3\n");

  Config().M3UPlayList = 0;
  Config().PlsFileFormatString = "never";
  AddToPlayList(Task(out + "y.mp3", 1), 1);
  EXPECT_FALSE(plym::FileExists(out + "never.m3u"));
}

TEST(CPlayList, EntryIsRelativeOnlyBelowThePlaylistDirectory) {
  CPlayList list("/music/Rock/playlist");
  EXPECT_EQ(list.EntryText("/music/Rock/a/01.mp3"), "a/01.mp3");
  // The match is case-sensitive and must end at a path separator, so Rock covers neither rock nor
  // Rocky.
  EXPECT_EQ(list.EntryText("/music/rock/a/01.mp3"), "/music/rock/a/01.mp3");  // another folder here
  EXPECT_EQ(list.EntryText("/music/Rocky/01.mp3"), "/music/Rocky/01.mp3");
  EXPECT_EQ(list.EntryText("/other/01.mp3"), "/other/01.mp3");
}

TEST_F(PlayListTest, OddListsAreKeptOrRefusedNeverHung) {
  Config().M3UPlayList = Config().PLSPlayList = 1;
  std::string out = Config().GetMP3OutputDir();
  plym::CreateDirectories(out);
  // A count no list holds, and a key we do not know: the count is what the list holds, the key stays.
  plym::test::WriteFile(out + "playlist.pls", "[playlist]\nNumberOfEntries=2147483647\nFile1=01.mp3\nX-Rating=5\n");
  // Windows line ends, a line far longer than any entry, and the entry as the last line without
  // its line end: nothing is added twice.
  plym::test::WriteFile(out + "playlist.m3u", "#EXTM3U\r\n" + std::string(200000, 'x') + "\r\n02.mp3");
  // 02.mp3 is already the last line, so the m3u stays byte for byte as it was, line ends included.
  AddToPlayList(Task(out + "02.mp3", 2), 2);
  EXPECT_EQ(plym::test::ReadFile(out + "playlist.m3u"), "#EXTM3U\r\n" + std::string(200000, 'x') + "\r\n02.mp3");
  std::string pls = plym::test::ReadFile(out + "playlist.pls");
  EXPECT_NE(pls.find("NumberOfEntries=2\n"), std::string::npos) << pls;
  EXPECT_NE(pls.find("File2=02.mp3\n"), std::string::npos) << pls;
  EXPECT_NE(pls.find("X-Rating=5\n"), std::string::npos) << pls;

  // A FIFO in place of a list is left alone, with a message, instead of blocking the job.
  std::remove((out + "playlist.m3u").c_str());
  // Opening a FIFO for writing blocks until a reader appears.
  ASSERT_EQ(mkfifo((out + "playlist.m3u").c_str(), 0600), 0);
  auto ui = std::make_shared<RecordingMessages>();
  auto previous = plym::SetUserInterface(ui);
  AddToPlayList(Task(out + "03.mp3", 3), 3);
  plym::SetUserInterface(previous);
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].find("not a regular file"), std::string::npos);
  EXPECT_NE(plym::test::ReadFile(out + "playlist.pls").find("File3=03.mp3"), std::string::npos);
}

TEST(CueSheet, DescribesTheSectionFromItsStart) {
  CueSheetInput in;
  in.name = "Live Set";
  in.genre = "Rock";
  in.year = "1999";
  in.category = "rock";
  in.albumArtist = "Band";
  in.albumTitle = "Live";
  in.version = "1, 0, 0, 1";
  in.discId = 0x1a2b3c;
  in.volumeId = 0xbeef;
  // Positions are CD frames at 75 a second: track 4 starts 30000 - 20750 = 9250 frames in, which
  // is 123 s and 25 frames, written 02:03:25; track 3 began before the section, so it is placed at
  // 00:00:00.
  in.sectionStart = 20000 + 750;  // 10 s into track 3
  in.tracks = {{"Three", "A", 20000}, {"Four", "B", 30000}, {"Five", "C", 45000}};
  in.compressed = true;
  in.extension = "mp3";
  in.splitTrackName = true;
  EXPECT_EQ(CueSheetText(in),
            "REM GENRE \"Rock\"\nREM DATE 1999\nREM DISCID 001a2b3c\nREM VOLID BEEF\nREM CDDBCAT rock\n"
            "REM COMMENT \"Mivu 1, 0, 0, 1\"\nREM\nPERFORMER \"Band\"\nTITLE \"Live\"\nFILE \"Live Set.mp3\" MP3\n"
            "  TRACK 01 AUDIO\n    TITLE \"Three\"\n    PERFORMER \"A\"\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    TITLE \"Four\"\n    PERFORMER \"B\"\n    INDEX 01 02:03:25\n"
            "  TRACK 03 AUDIO\n    TITLE \"Five\"\n    PERFORMER \"C\"\n    INDEX 01 05:23:25\n");

  in.genre.clear();
  in.year.clear();
  in.splitTrackName = false;
  in.extension = "flac";
  std::string text = CueSheetText(in);
  EXPECT_EQ(text.find("REM GENRE"), std::string::npos);
  EXPECT_EQ(text.find("PERFORMER \"A\""), std::string::npos);
  // Without splitTrackName no per-track PERFORMER is written, and a compressed file that is not
  // MP3 still gets the type WAVE.
  EXPECT_NE(text.find("FILE \"Live Set.flac\" WAVE\n"), std::string::npos);
  in.compressed = false;
  EXPECT_NE(CueSheetText(in).find("FILE \"Live Set.wav\" WAVE\n"), std::string::npos);

  // The format has no escapes: quotes inside values and line breaks cannot end a value or a line.
  CueSheetInput odd = in;
  odd.albumTitle = "Say \"Hi\"\r\nFILE \"x\"";
  odd.tracks = {{std::string(3000, 'a') + "\"", "", 20000}};
  std::string sheet = CueSheetText(odd);
  // Each double quote becomes an apostrophe, and CR and LF each become a space, so a value can
  // neither close early nor start a new line; the 3000-character title is kept whole.
  EXPECT_NE(sheet.find("TITLE \"Say 'Hi'  FILE 'x'\"\n"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("    TITLE \"" + std::string(3000, 'a') + "'\"\n    INDEX"), std::string::npos);

  plym::test::ScopedTempDir dir;
  ASSERT_TRUE(WriteCueSheet(in, dir.path() + "/"));
  EXPECT_EQ(plym::test::ReadFile(dir / "Live Set.cue"), CueSheetText(in));
}

}  // namespace
