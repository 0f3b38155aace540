#include <gtest/gtest.h>

#include "pipeline/CueSheet.h"
#include "pipeline/PipelineFixture.h"
#include "pipeline/PlayList.h"

namespace {

using PlayListTest = PipelineFixture;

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
  for (auto& t : {Task(out + "01-One.mp3", 1), Task(out + "sub/02-Two.mp3", 2), Task(out + "01-One.mp3", 1)})
    EXPECT_EQ(AddToPlayList(t, 2), 0);
  EXPECT_EQ(plym::test::ReadFile(out + "playlist.m3u"), "01-One.mp3\nsub/02-Two.mp3\n");
  EXPECT_EQ(plym::test::ReadFile(out + "playlist.pls"),
            "[playlist]\nNumberOfEntries=2\nVersion=2\nFile1=01-One.mp3\nFile2=sub/02-Two.mp3\n");
}

TEST_F(PlayListTest, FormatNamesThePlaylistAndAbsoluteDirectoriesStayPut) {
  Config().M3UPlayList = 1;
  std::string out = Config().GetMP3OutputDir();
  Config().PlsFileFormatString = "%1/%2 (%8)";
  AddToPlayList(Task(out + "Artist/01.mp3", 1), 12);
  EXPECT_EQ(plym::test::ReadFile(out + "Artist/Album (12).m3u"), "01.mp3\n");
  EXPECT_FALSE(plym::FileExists(out + "Artist/Album (12).pls"));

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
  EXPECT_EQ(list.EntryText("/music/rock/a/01.mp3"), "a/01.mp3");
  EXPECT_EQ(list.EntryText("/music/Rocky/01.mp3"), "/music/Rocky/01.mp3");
  EXPECT_EQ(list.EntryText("/other/01.mp3"), "/other/01.mp3");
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
  EXPECT_NE(text.find("FILE \"Live Set.flac\" WAVE\n"), std::string::npos);
  in.compressed = false;
  EXPECT_NE(CueSheetText(in).find("FILE \"Live Set.wav\" WAVE\n"), std::string::npos);

  plym::test::ScopedTempDir dir;
  ASSERT_TRUE(WriteCueSheet(in, dir.path() + "/"));
  EXPECT_EQ(plym::test::ReadFile(dir / "Live Set.cue"), CueSheetText(in));
}

}  // namespace
