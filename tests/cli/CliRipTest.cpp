// plym-cli rip, rip-section and status on generated disc images; outputs decoded by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Paths.h"
#include "demodisc/DiscImage.h"
#include "support/TestSupport.h"

namespace {

using namespace plym::image;
using plym::test::BinDir;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::RunResult;

std::string Decode(const std::string& file) {
  return RunProgram({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-acodec", "pcm_s16le", "-"}).out;
}

// Returns ffprobe's raw "TAG:name=value" lines as one string, which the tests search by substring.
std::string Tags(const std::string& file) {
  return RunProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "default=nw=1",
                     file})
      .out;
}

// Three tracks of 100, 400 and 80 sectors are written as a CUE image in a scoped home. Rips
// without --output land in home/"my music", which Out builds paths in.
class CliRipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plym::test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    layout.title = "Album";
    layout.performer = "Band";
    layout.tracks = {{100, TrackContent::Noise, 0.8, "One", ""},
                   {400, TrackContent::Music, 0.5, "Two", ""},
                   {80, TrackContent::Noise, 0.8, "Three", ""}};
    std::string error;
    ASSERT_TRUE(WriteCueImage(layout, home / "disc.cue", &error)) << error;
    Cli({"config", "set", "General", "TempDir", home / "tmp"});
  }
  RunResult Cli(std::vector<std::string> args, const std::string& prefix = "") {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "disc.cue"});
    // A prefix runs the program under prlimit with that one option, for example "--fsize=600000",
    // giving "prlimit --fsize=600000 -- plym-cli ...".
    if (!prefix.empty()) args.insert(args.begin(), {"prlimit", prefix, "--"});
    return RunProgram(args);
  }
  std::string Track(size_t i) {
    auto bytes = RenderTrack(layout, i);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string Out(const std::string& name) { return home / ("my music/" + name); }

  plym::test::ScopedTempDir home;
  DiscLayout layout;
};

TEST_F(CliRipTest, LosslessRipsEqualTheImageAndOptionsStayForOneRun) {
  // With this format, track 1 becomes "Band/01 One.wav", a subfolder named by the first field.
  // Only tracks 1 and 3 are ripped.
  RunResult r = Cli({"rip", "--wav", "--format", "%1/%7 %4", "--tracks", "1,3"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Track 03: written  status OK"), std::string::npos) << r.out;
  EXPECT_EQ(Decode(Out("Band/01 One.wav")), Track(0));
  EXPECT_EQ(Decode(Out("Band/03 Three.wav")), Track(2));
  EXPECT_FALSE(plym::FileExists(Out("Band/02 Two.wav")));
  // --format applies only to this run; the stored format stays "%7-%4", which names files like
  // "01-One".
  EXPECT_EQ(Cli({"config", "get", "General", "FileFormatString"}).out, "%7-%4\n");

  r = Cli({"rip", "--encoder", "17", "--output", home / "flac"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (size_t i = 0; i < 3; ++i) {
    std::string file = home / ("flac/0" + std::to_string(i + 1) + "-" + layout.tracks[i].title + ".flac");
    EXPECT_EQ(Decode(file), Track(i)) << file;
  }
  std::string tags = Tags(home / "flac/02-Two.flac");
  EXPECT_NE(tags.find("=Two"), std::string::npos) << tags;
  EXPECT_NE(tags.find("=Band"), std::string::npos) << tags;

  r = Cli({"status"});
  // Each line "01  OK\n" is 7 bytes, so 21 bytes cover the three tracks.
  EXPECT_EQ(r.out.substr(0, 21), "01  OK\n02  OK\n03  OK\n") << r.out;
  EXPECT_EQ(Cli({"status", "--clear"}).exitCode, 0);
  // After --clear, every track shows "-".
  EXPECT_EQ(Cli({"status"}).out, "01  -\n02  -\n03  -\n");
}

TEST_F(CliRipTest, Mp3RipsCarryTagsAndPlaylists) {
  if (!plym::test::HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  // Each setting is stored in the home's config before the rip, so the rip reads all of them.
  for (auto kv : std::vector<std::pair<std::string, std::string>>{{"ID3Version", "3"},
                                                                  {"ID3V2TrackNumber", "1"},
                                                                  {"ID3Comment", "from the test"},
                                                                  {"ID3EncodedBy", "Plym"},
                                                                  {"M3UPlayList", "1"},
                                                                  {"PLSPlayList", "1"}})
    Cli({"config", "set", "General", kv.first, kv.second});
  RunResult r = Cli({"rip", "--encoder", "0", "--tracks", "2-3"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string tags = Tags(Out("02-Two.mp3"));
  for (const char* want : {"TAG:title=Two", "TAG:artist=Band", "TAG:album=Album", "TAG:track=2/3",
                           "TAG:comment=from the test", "TAG:encoded_by=Plym", "TAG:TLEN="})
    EXPECT_NE(tags.find(want), std::string::npos) << want << " in\n" << tags;
  std::string bytes = ReadFile(Out("02-Two.mp3"));
  EXPECT_EQ(bytes.substr(0, 4), std::string("ID3\3", 4));
  EXPECT_NE(bytes.find("MCDI"), std::string::npos);
  // An ID3v1 tag is a fixed 128-byte block at the end of the file, starting with "TAG".
  EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");  // version 1 at the end
  // The playlist lists only the ripped tracks, in order, by names relative to the playlist.
  EXPECT_EQ(ReadFile(Out("playlist.m3u")), "02-Two.mp3\n03-Three.mp3\n");
  EXPECT_NE(ReadFile(Out("playlist.pls")).find("NumberOfEntries=2"), std::string::npos);
}

TEST_F(CliRipTest, GenresComeFromTheTableLoadedAtStartUpAndTheUserFileStaysAsItWas) {
  // The user's own genre file, with a line the program does not understand: nothing rewrites it.
  const std::string userGenres = "# my genres\n200\tPsytrance\tmisc\n";
  plym::CreateDirectories(home / "LocalCDDB");
  plym::test::WriteFile(home / "LocalCDDB/MivuGenres.txt", userGenres);
  Cli({"config", "set", "General", "ID3Version", "3"});
  ASSERT_EQ(Cli({"save", "--genre", "Rock"}).exitCode, 0);
  RunResult r = Cli({"rip", "--encoder", "0", "--tracks", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string bytes = ReadFile(Out("01-One.mp3"));
  ASSERT_GT(bytes.size(), 128u);
  EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
  // The last byte of the 128-byte ID3v1 block is its genre field.
  EXPECT_EQ(uint8_t(bytes.back()), 17) << "ID3v1 genre byte of Rock";
  // A user genre is known too: the album's genre is not added again as an unknown one.
  ASSERT_EQ(Cli({"save", "--genre", "psytrance"}).exitCode, 0);
  // "psytrance" matches the user's "Psytrance" without regard to case, so the file keeps its exact
  // bytes, the unparsed line included.
  EXPECT_EQ(ReadFile(home / "LocalCDDB/MivuGenres.txt"), userGenres);
}

TEST_F(CliRipTest, HostileAndLongNamesStayInsideTheOutputFolder) {
  std::string longTitle;
  while (longTitle.size() < 300) longTitle += "Klavierstück für Elise ";
  ASSERT_EQ(Cli({"save", "--artist", ".. .", "--title", ". .", "--track", "1=" + longTitle, "--track", "3=..\\.."})
                .exitCode,
            0);
  Cli({"config", "set", "General", "M3UPlayList", "1"});
  Cli({"config", "set", "General", "PlsFileFormatString", "%1/%2/list"});
  RunResult r = Cli({"rip", "--wav", "--format", "%1/%2/%7 %4", "--tracks", "1,3", "--output", home / "out/in"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Artist and album clean up to nothing, so the folders they name are dropped.
  EXPECT_EQ(plym::test::RunProgram({"ls", "-A", home / "out"}).out, "in\n") << "something landed beside the folder";
  std::string listing = plym::test::RunProgram({"ls", "-A", home / "out/in"}).out;
  size_t first = listing.find("01 Klavierst");
  ASSERT_NE(first, std::string::npos) << listing;
  std::string name = listing.substr(first, listing.find('\n', first) - first);
  // The name is at most 255 bytes, yet longer than 240, so the title was cut near the limit and
  // not to something short.
  EXPECT_LE(name.size(), 255u);
  EXPECT_GT(name.size(), 240u);
  EXPECT_EQ(name.substr(name.size() - 4), ".wav");
  EXPECT_EQ(Decode(home / ("out/in/" + name)), Track(0));
  // Track 3's title "..\.." comes out as ".._." in the listing.
  EXPECT_NE(listing.find("03 .._.wav"), std::string::npos) << listing;
  EXPECT_NE(listing.find("list.m3u"), std::string::npos) << listing;
}

TEST_F(CliRipTest, AFullDiskAbortsCleanlyAndKeepsTheTracksBefore) {
  if (!plym::test::HaveProgram("prlimit")) GTEST_SKIP() << "prlimit missing";
  // Track 1 (235 KB) fits below the limit, track 2 (940 KB) does not.
  RunResult r = Cli({"rip", "--wav"}, "--fsize=600000");
  EXPECT_NE(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Decode(Out("01-One.wav")), Track(0));
  EXPECT_FALSE(plym::FileExists(Out("02-Two.wav")));
  EXPECT_FALSE(plym::FileExists(Out("03-Three.wav")));
  EXPECT_NE(r.out.find("Track 02: failed"), std::string::npos) << r.out;
  // Track 3 is never started once track 2 has failed.
  EXPECT_NE(r.out.find("1 track(s) not started"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("track 02 failed: "), std::string::npos) << "no reason given: " << r.err;
}

// A format that gives two tracks one name: the first track's file stays, the second fails naming
// both tracks, one track at a time or on several workers, even with --overwrite.
TEST_F(CliRipTest, TwoTracksOfOneNameNeverOverwriteEachOther) {
  // Each of the four runs gets a fresh output folder, so no run sees another's files.
  for (const char* jobs : {"1", "3"})
    for (const char* encoder : {"--wav", "--encoder=17"}) {
      SCOPED_TRACE(std::string(jobs) + " " + encoder);
      plym::test::ScopedTempDir out;
      std::vector<std::string> args = {"rip", "--format", "%Z-%9-%", "--overwrite", "--jobs", jobs, "--output", out.path(),
                                       "--tracks", "1,2"};
      if (std::string(encoder) == "--wav") args.push_back("--wav");
      else args.insert(args.end(), {"--encoder", "17"});
      RunResult r = Cli(args);
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      EXPECT_NE(r.out.find("Track 02: failed"), std::string::npos) << r.out;
      EXPECT_NE((r.out + r.err).find("is the output of track 1 in this job; track 2 was not written over it"),
                std::string::npos)
          << r.out << r.err;
      EXPECT_NE(r.out.find("1 of 2 track(s) written"), std::string::npos) << r.out;
      // encoder[2] is 'w' for "--wav" and 'e' for "--encoder=17". The file that stays holds track
      // 1's audio.
      EXPECT_EQ(Decode(out / (std::string("%Z-%9-%.") + (encoder[2] == 'w' ? "wav" : "flac"))), Track(0));
    }
}

TEST_F(CliRipTest, SectionRipWritesOneFileAndItsCueSheet) {
  RunResult r = Cli({"rip-section", "--from", "1:00:01:00", "--to", "2:00:02:00", "--name", "Part: A", "--wav"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The ':' in "Part: A" becomes '_' in file names.
  std::string audio = Decode(Out("Part_ A.wav"));
  // The stop position is the last sector read, so it is included.
  std::string expected = Track(0).substr(75 * 2352) + Track(1).substr(0, 151 * 2352);
  EXPECT_EQ(audio.size(), expected.size());
  EXPECT_TRUE(audio == expected);
  std::string cue = ReadFile(Out("Part_ A.cue"));
  EXPECT_NE(cue.find("FILE \"Part_ A.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:00:25\n"),
            std::string::npos)
      << cue;

  // --format names it like a track (NAME as the title), in folders, with the CUE sheet beside it;
  // and --name=value works as well as two words.
  r = Cli({"rip-section", "--from=1", "--to=2", "--name=Both", "--wav", "--format", "%1/%2/%7 %4"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // --from=1 --to=2 covers both tracks whole.
  EXPECT_TRUE(Decode(Out("Band/Album/01 Both.wav")) == Track(0) + Track(1));
  EXPECT_NE(ReadFile(Out("Band/Album/01 Both.cue")).find("FILE \"01 Both.wav\" WAVE"), std::string::npos);

  // A start after the stop ends with exit code 1. An impossible position, an unparsable track
  // range, and --wav together with --encoder end with exit code 2.
  EXPECT_EQ(Cli({"rip-section", "--from", "2", "--to", "1", "--name", "x"}).exitCode, 1);
  EXPECT_EQ(Cli({"rip-section", "--from", "1:99:99:99", "--to", "2", "--name", "x"}).exitCode, 2);
  EXPECT_EQ(Cli({"rip", "--tracks", "a-b"}).exitCode, 2);
  EXPECT_EQ(Cli({"rip", "--wav", "--encoder", "0"}).exitCode, 2);
}

}  // namespace
