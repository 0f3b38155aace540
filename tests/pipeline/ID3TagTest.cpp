/*
 * Checks that the ID3 writer's tags read back as written through lame-made MP3s, ffprobe, TagLib
 * and the class's own loader, and that its helpers pick versions and track text as expected. Each
 * test runs in the fixture's private home, so its Config() changes (ID3Version, comment,
 * encoded-by, track format) go away with it. MakeMp3 has to run before WriteId3Tag, because tags
 * are written into an existing audio file. Task supplies one fixed record whose fields the checks
 * then look for.
 */
#include <gtest/gtest.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <vector>

#include "pipeline/ID3Tag.h"
#include "pipeline/PipelineFixture.h"
#include "streams/AudioFile.h"

namespace {

using plym::test::RunProgram;

class ID3TagTest : public PipelineFixture {
 protected:
  // A short MP3 made by the independent encoder.
  std::string MakeMp3(const std::string& name) {
    std::string wav = home / (name + ".wav"), mp3 = home / (name + ".mp3");
    CAudioFile f;
    EXPECT_TRUE(f.OpenForWrite(wav, 44100, 2));
    std::vector<int16_t> silence(44100);
    f.WriteSamples(silence.data(), long(silence.size() * 2));
    f.Close();
    // The MP3 comes from lame, not from this program, so the tag writer works on a file it did not
    // produce.
    EXPECT_EQ(RunProgram({"lame", "--silent", "-b", "128", wav, mp3}).exitCode, 0);
    return mp3;
  }
  // Tag fields as ffprobe reads them.
  std::string Probe(const std::string& file) {
    return RunProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", file}).out;
  }
  // Track 7 of 12 and the non-ASCII letters in the title give the checks text that has to survive
  // both tag versions; the 1000 ms length comes back as the TLEN frame.
  CTrackTask Task(const std::string& out) {
    CTrackTask t;
    t.m_strOutFile = out;
    t.m_strTrackName = "Ünïcode Song";
    t.m_strArtist = "The Artist";
    t.m_strAlbum = "The Album";
    t.m_strYear = "1999";
    t.m_strGenre = "Rock";
    t.m_strTocText = "3+96+4B2C+8DF1";
    t.m_nTrackNumber = 7;
    t.m_nTotalTracks = 12;
    t.m_nLengthInMs = 1000;
    return t;
  }
};

TEST_F(ID3TagTest, WritesBothVersionsThatIndependentReadersShow) {
  if (!plym::test::HaveProgram("lame") || !plym::test::HaveProgram("ffprobe")) GTEST_SKIP() << "lame/ffprobe missing";
  std::string mp3 = MakeMp3("both");
  Config().ID3Version = 3;
  // Track format 3 writes the number padded and with its total, which is why ffprobe shows 07/12.
  Config().ID3V2TrackNumber = 3;
  Config().ID3Comment = "ripped";
  Config().ID3EncodedBy = "Plym";
  EXPECT_EQ(WriteId3Tag(Task(mp3), true, true), 0);

  std::string tags = Probe(mp3);
  for (const char* want : {"TAG:title=Ünïcode Song", "TAG:artist=The Artist", "TAG:album=The Album",
                           "TAG:date=1999", "TAG:genre=Rock", "TAG:track=07/12", "TAG:comment=ripped",
                           "TAG:encoded_by=Plym", "TAG:TLEN=1000"})
    EXPECT_NE(tags.find(want), std::string::npos) << want << " in\n" << tags;

  TagLib::MPEG::File file(mp3.c_str());
  ASSERT_TRUE(file.hasID3v1Tag() && file.hasID3v2Tag());
  EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 3u);
  EXPECT_EQ(file.ID3v1Tag()->genreNumber(), 17u);  // Rock
  EXPECT_EQ(file.ID3v1Tag()->track(), 7u);
  auto mcdi = file.ID3v2Tag()->frameListMap()["MCDI"];
  ASSERT_EQ(mcdi.size(), 1u);
  // render() includes the 10-byte ID3v2.3 frame header, so mid(10) leaves only the frame's data;
  // its first bytes are the "3+" of the TOC text as 16-bit little-endian characters.
  TagLib::ByteVector data = mcdi.front()->render().mid(10);
  ASSERT_EQ(data.size(), 804u);
  EXPECT_EQ(data.mid(0, 4), TagLib::ByteVector("3\0+\0", 4));
  EXPECT_EQ(data[28], '\0');

  CID3Tag back(mp3);
  ASSERT_EQ(back.LoadTag(), 1);
  // LoadTag returns 1 on success, and 3 is the value expected after both versions were written.
  EXPECT_EQ(back.m_nHasTag, 3);
  EXPECT_EQ(back.m_strTitle, "Ünïcode Song");
  EXPECT_EQ(back.m_strGenre, "Rock");
  EXPECT_EQ(back.m_nTrack, 7);

  // The album record's "Unknown" placeholder is no genre: neither version carries one.
  std::string unknown = MakeMp3("unknown");
  CTrackTask placeholder = Task(unknown);
  placeholder.m_strGenre = "Unknown";
  EXPECT_EQ(WriteId3Tag(placeholder, true, true), 0);
  EXPECT_EQ(Probe(unknown).find("TAG:genre="), std::string::npos) << Probe(unknown);
  TagLib::MPEG::File plain(unknown.c_str());
  ASSERT_TRUE(plain.hasID3v1Tag());
  // 255 is the ID3v1 value for no genre.
  EXPECT_EQ(plain.ID3v1Tag()->genreNumber(), 255u);
}

TEST_F(ID3TagTest, VersionChoiceTrackFormatsAndStripping) {
  struct Case {
    int configured;
    bool v1, v2;
    int versions;
  } cases[] = {{0, true, true, 0}, {3, true, false, 1}, {2, true, false, 1}, {3, false, false, 0},
               {1, true, true, 1}, {2, true, true, 2},  {3, true, true, 3}};
  // Worked rows: configured 3 gives 1 when only version 1 is asked, 0 when neither is, and 3 when
  // both are; configured 0 gives 0 even when both are asked.
  for (auto& c : cases) EXPECT_EQ(Id3VersionsToWrite(c.configured, c.v1, c.v2), c.versions) << c.configured;
  // The last argument picks the form: 0 plain, 1 with the total, 2 zero-padded, 3 zero-padded with
  // the total.
  EXPECT_EQ(TrackFrameText(7, 12, 0), "7");
  EXPECT_EQ(TrackFrameText(7, 12, 1), "7/12");
  EXPECT_EQ(TrackFrameText(7, 12, 2), "07");
  EXPECT_EQ(TrackFrameText(7, 12, 3), "07/12");

  if (!plym::test::HaveProgram("lame")) GTEST_SKIP() << "lame missing";
  std::string mp3 = MakeMp3("strip");
  Config().ID3Version = 2;
  Config().ID3Comment = "first";
  WriteId3Tag(Task(mp3), true, true);
  Config().ID3Comment = "";  // an empty comment leaves the old frame alone
  CTrackTask t = Task(mp3);
  t.m_nTrackNumber = 0;      // no TRCK frame for track 0
  WriteId3Tag(t, true, true);
  {
    TagLib::MPEG::File file(mp3.c_str());
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_EQ(file.ID3v2Tag()->comment(), "first");
    EXPECT_EQ(file.ID3v2Tag()->track(), 7u);
  }
  // Writing version 1 alone removes the existing v2 tag and keeps a v1 tag.
  Config().ID3Version = 1;
  WriteId3Tag(Task(mp3), true, true);
  TagLib::MPEG::File file(mp3.c_str());
  EXPECT_FALSE(file.hasID3v2Tag());
  EXPECT_TRUE(file.hasID3v1Tag());
}

TEST_F(ID3TagTest, FailuresAreReportedNotThrown) {
  CID3Tag tag(home / "missing.mp3");
  tag.m_bWriteV2 = true;
  tag.m_strTitle = "x";
  // Each call on the missing file reports 0 instead of throwing.
  EXPECT_EQ(tag.SaveTag_v2(), 0);
  EXPECT_EQ(tag.LoadTag(), 0);
  EXPECT_EQ(tag.OpenFile(), 0);
}

TEST_F(ID3TagTest, ReservedSpaceIsAnEmptyVersion3Tag) {
  std::string path = home / "r.mp3";
  ASSERT_TRUE(ReserveId3TagSpace(path, 2048));
  std::string bytes = plym::test::ReadFile(path);
  ASSERT_EQ(bytes.size(), 2048u);
  // The size field counts only the bytes after the 10-byte header, so 2048 - 10 = 2038; everything
  // after the header is zero padding.
  EXPECT_EQ(bytes.substr(0, 10), std::string("ID3\3\0\0\0\0\x0f\x76", 10));  // 2038 as 7-bit bytes
  EXPECT_EQ(bytes.find_first_not_of('\0', 10), std::string::npos);
}

}  // namespace
