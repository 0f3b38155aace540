// plym-cli riff-wav and convert, run as a program on files written by independent encoders.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/Paths.h"
#include "support/TestSupport.h"

namespace {

using plym::test::BinDir;
using plym::test::HaveProgram;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;

// Runs plym-cli with --home set, so settings and data go to the test's own folder.
RunResult Cli(const std::string& home, std::vector<std::string> args) {
  args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home});
  return RunProgram(args);
}

// Each test gets fresh home and work folders. The external tools make and inspect the files
// independently of plym-cli.
class CliConvertTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp skips the test body, so a machine without these tools reports skipped
  // tests rather than failures.
  void SetUp() override {
    for (const char* tool : {"sox", "lame", "ffmpeg", "ffprobe"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  // A stereo 44100 Hz tone of `seconds` as a WAV file.
  std::string Tone(const std::string& name, double seconds, int frequency = 440) {
    std::string path = work / name;
    // sox writes a 16-bit stereo 44100 Hz sine tone. Varying length and frequency make each file's
    // samples differ.
    auto r = RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", std::to_string(seconds),
                         "sine", std::to_string(frequency)});
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The path is returned even if sox failed.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
  }
  // home is plym-cli's --home, and work holds the sound files.
  ScopedTempDir home, work;
};

TEST_F(CliConvertTest, RiffWavAddThenStripGivesTheMpegFileBack) {
  std::string mp3 = work / "song.mp3";
  // lame encodes the 1.5 s tone as a 160 kbit/s MP3 with a title tag.
  ASSERT_EQ(RunProgram({"lame", "--quiet", "-b", "160", "--tt", "Song", Tone("t.wav", 1.5), mp3}).exitCode, 0);
  const std::string original = ReadFile(mp3);

  // add wraps the MPEG data in a RIFF-WAV named after the source. --delete-source removes the MP3.
  RunResult add = Cli(home.path(), {"riff-wav", "add", "--delete-source", mp3});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  // The command prints the path of the file it wrote.
  EXPECT_EQ(add.out, work / "song.wav\n");
  EXPECT_FALSE(plym::FileExists(mp3));
  // ffprobe must see MP3 data at 160000 bit/s inside a WAV container.
  RunResult probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,bit_rate:format=format_name",
                                "-of", "default=nw=1", work / "song.wav"});
  EXPECT_NE(probe.out.find("codec_name=mp3"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("bit_rate=160000"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("format_name=wav"), std::string::npos) << probe.out;

  // strip writes song.mp3 back beside the WAV.
  RunResult strip = Cli(home.path(), {"riff-wav", "strip", work / "song.wav"});
  ASSERT_EQ(strip.exitCode, 0) << strip.err;
  // EXPECT_TRUE on == does not print the two binary files when they differ, as EXPECT_EQ would.
  EXPECT_TRUE(ReadFile(mp3) == original);
  EXPECT_TRUE(plym::FileExists(work / "song.wav")) << "kept without --delete-source";

  // A PCM WAV is no MPEG RIFF-WAV: refused, and the exit status says so.
  RunResult pcm = Cli(home.path(), {"riff-wav", "strip", work / "t.wav"});
  EXPECT_EQ(pcm.exitCode, 1);
  EXPECT_NE(pcm.err.find("is not a MPEG RIFF-WAV file"), std::string::npos) << pcm.err;
  // An unknown riff-wav action is a usage error, exit 2.
  EXPECT_EQ(Cli(home.path(), {"riff-wav", "wrap", mp3}).exitCode, 2);
}

// The samples of a sound file as ffmpeg decodes them.
std::string Pcm(const std::string& file) {
  // Raw 16-bit little-endian samples on stdout, so two files compare by their audio alone,
  // whatever their container or headers.
  return RunProgram({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-acodec", "pcm_s16le", "-"}).out;
}

std::string Tags(const std::string& file) {
  // Takes both the container's tags and the streams' tags, one key=value line each. nw=1 drops the
  // section markers, and Vorbis comments in Ogg show as stream tags.
  return RunProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "default=nw=1", file})
      .out;
}

TEST_F(CliConvertTest, FolderTreeToFlacAndBackIsBitExactWithItsLayout) {
  // Three folder levels: in, in/a and in/a/b.
  plym::CreateDirectories(work / "in/a/b");
  std::vector<std::string> names = {"in/one.wav", "in/a/two.wav", "in/a/b/three.wav"};
  // Tones of 0.7, 1.0 and 1.3 s at 300, 400 and 500 Hz.
  for (size_t i = 0; i < names.size(); ++i) Tone(names[i], 0.7 + 0.3 * double(i), 300 + 100 * int(i));
  // A file that is not audio is passed over, so the summary below counts "3 of 3".
  plym::test::WriteFile(work / "in/notes.txt", "not audio");

  // Encoder 17 writes .flac files. --keep-layout mirrors the input's sub-folders under the output
  // folder, and --jobs 2 shows in the summary as "2 at once".
  RunResult flac = Cli(home.path(), {"convert", "--encoder", "17", "--recursive", "--keep-layout", "--jobs", "2",
                                     "--output", work / "flac", work / "in"});
  ASSERT_EQ(flac.exitCode, 0) << flac.out << flac.err;
  EXPECT_NE(flac.out.find("Done: 3 of 3 file(s) converted (2 at once)"), std::string::npos) << flac.out;
  for (const char* f : {"flac/one.flac", "flac/a/two.flac", "flac/a/b/three.flac"})
    EXPECT_TRUE(plym::FileExists(work / f)) << f;

  // --to wav decodes the FLAC tree back to WAV files.
  RunResult wav = Cli(home.path(), {"convert", "--to", "wav", "--recursive", "--keep-layout", "--output",
                                    work / "back", work / "flac"});
  ASSERT_EQ(wav.exitCode, 0) << wav.out << wav.err;
  for (const char* f : {"one.wav", "a/two.wav", "a/b/three.wav"}) {
    SCOPED_TRACE(f);
    std::string original = Pcm(work / ("in/" + std::string(f))), back = Pcm(work / ("back/" + std::string(f)));
    EXPECT_FALSE(original.empty());
    // FLAC is lossless, so the decoded samples must equal the originals exactly.
    EXPECT_TRUE(original == back) << "the round trip changed the samples";
  }
  // Without --recursive only the folder's own files; without --keep-layout no sub-folders.
  RunResult flat = Cli(home.path(), {"convert", "--encoder", "17", "--output", work / "flat", work / "in"});
  ASSERT_EQ(flat.exitCode, 0) << flat.err;
  EXPECT_TRUE(plym::FileExists(work / "flat/one.flac"));
  // flat/a is absent: without --recursive the files of in/a are not taken, and no sub-folder is
  // made.
  EXPECT_FALSE(plym::IsDirectory(work / "flat/a"));
}

TEST_F(CliConvertTest, ReEncodingCarriesTheTagsAcrossFormats) {
  std::string flac = work / "tagged.flac";
  // The flac encoder writes the tags, including a title in UTF-8 with a non-ASCII letter.
  ASSERT_EQ(RunProgram({"flac", "-s", "--tag=TITLE=Sch\xc3\xb6n", "--tag=ARTIST=The Band", "--tag=ALBUM=Record",
                        "--tag=TRACKNUMBER=7", "--tag=DATE=1999", "--tag=GENRE=Jazz", "--tag=COMPOSER=Someone",
                        "-o", flac, Tone("t.wav", 1.0)})
                .exitCode,
            0);
  // FLAC to MP3 (ID3v2.3), that MP3 to Ogg Vorbis, that Ogg to FLAC: the tags survive each step.
  struct Step {
    const char* source;
    const char* encoder;
    const char* output;
  } steps[] = {{"tagged.flac", "0", "mp3/tagged.mp3"}, {"mp3/tagged.mp3", "12", "ogg/tagged.ogg"},
               {"ogg/tagged.ogg", "17", "flac2/tagged.flac"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.output);
    // The output folder is the first path part of s.output: "mp3/tagged.mp3" gives work/mp3. The
    // file's name follows its source's name.
    std::string outDir = work / std::string(s.output).substr(0, std::string(s.output).find('/'));
    RunResult r = Cli(home.path(), {"convert", "--encoder", s.encoder, "--output", outDir, work / s.source});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string tags = Tags(work / s.output);
    // Values are searched with their leading '=' so they match whatever key name each format's
    // tags use.
    for (const char* expected : {"=Sch\xc3\xb6n", "=The Band", "=Record", "=1999", "=Jazz", "=Someone"})
      EXPECT_NE(tags.find(expected), std::string::npos) << expected << " in\n" << tags;
    // "=7" also matches a track number written with a total after it, like "7/12".
    EXPECT_NE(tags.find("=7"), std::string::npos) << tags;
  }
}

TEST_F(CliConvertTest, ParallelRunGivesTheSameFilesAndLinesAsOneAtATime) {
  plym::CreateDirectories(work / "in");
  // Five tones, song0 to song4, each longer and higher than the one before.
  for (int i = 0; i < 5; ++i) Tone("in/song" + std::to_string(i) + ".wav", 0.5 + 0.2 * i, 200 + 50 * i);
  // An existing output is skipped in both runs; an unreadable file fails in both.
  plym::test::WriteFile(work / "in/song9.wav", "RIFF broken");
  std::string lines[2];
  for (int run = 0; run < 2; ++run) {
    // Run 0 uses one job and run 1 uses four, each into its own folder.
    std::string out = work / (run == 0 ? "one" : "many");
    plym::CreateDirectories(out);
    // Each output folder already holds song2.mp3, which --no-overwrite must keep.
    plym::test::WriteFile(out + "/song2.mp3", "mine");
    RunResult r = Cli(home.path(), {"convert", "--encoder", "0", "--jobs", run == 0 ? "1" : "4", "--no-overwrite",
                                    "--output", out, work / "in"});
    // Exit 1 in both runs, because song9.wav fails.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Keeps the output up to the summary's "converted (". The rest of the summary names the number
    // of jobs, so it differs between runs.
    lines[run] = r.out.substr(0, r.out.rfind("converted ("));
    // Paths differ by the output folder only.
    for (size_t at; (at = lines[run].find(out)) != std::string::npos;) lines[run].replace(at, out.size(), "OUT");
  }
  // Identical lines show that parallel jobs report in input order.
  EXPECT_EQ(lines[0], lines[1]);
  // song2 is the third input in order (song0, song1, song2), hence "File 03".
  EXPECT_NE(lines[0].find("File 03: skipped"), std::string::npos) << lines[0];
  for (int i : {0, 1, 3, 4}) {
    std::string name = "/song" + std::to_string(i) + ".mp3";
    // Each output is byte-equal whether made by one job or by four.
    EXPECT_TRUE(ReadFile(work / "one" + name) == ReadFile(work / "many" + name)) << name;
  }
  EXPECT_EQ(ReadFile(work / "many/song2.mp3"), "mine");
}

TEST_F(CliConvertTest, SourcesAreDeletedOnlyAfterACompleteOutput) {
  std::string good = Tone("good.wav", 0.5);
  // Starts with "RIFF" but holds no valid WAV.
  plym::test::WriteFile(work / "bad.wav", "RIFF junk");
  RunResult r = Cli(home.path(), {"convert", "--encoder", "17", "--delete-source", "--output", work / "out", good,
                                  work / "bad.wav"});
  // One failed file makes the exit status 1, yet the good file is still converted.
  EXPECT_EQ(r.exitCode, 1);
  // The good source is deleted because its complete FLAC was written.
  EXPECT_FALSE(plym::FileExists(good));
  EXPECT_TRUE(plym::FileExists(work / "out/good.flac"));
  EXPECT_TRUE(plym::FileExists(work / "bad.wav")) << "a failed conversion keeps its source";
  EXPECT_FALSE(plym::FileExists(work / "out/bad.flac"));
  // The failure says why, in the file's line and on stderr.
  EXPECT_NE(r.out.find("not a sound file the readers understand"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("bad.wav: failed: the file cannot be read: not a sound file"), std::string::npos) << r.err;
  // Converting into the file itself is refused.
  std::string same = Tone("same.wav", 0.3);
  // The output folder is the source's own folder, and --to wav keeps the name same.wav.
  RunResult s = Cli(home.path(), {"convert", "--to", "wav", "--output", work.path(), same});
  EXPECT_NE(s.exitCode, 0);
  EXPECT_NE(s.err.find("Input filename is same as the output filename"), std::string::npos) << s.err;
  // The source still decodes, so nothing was written over it.
  EXPECT_FALSE(Pcm(same).empty());
}

// Two sources of one output name: the first one's output stays and its source goes (with
// --delete-source); the second is refused, named with the first, and kept. The same at once or
// one at a time, and with --overwrite.
TEST_F(CliConvertTest, TwoSourcesOfOneOutputNameNeverOverwriteEachOther) {
  plym::CreateDirectories(work / "d1");
  plym::CreateDirectories(work / "d2");
  // Each job count writes to its own folder, out1 or out4.
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    // The tones are written again each round, because the first source was deleted in the round
    // before.
    const std::string first = Tone("d1/t.wav", 0.6, 300), second = Tone("d2/t.wav", 0.4, 500);
    const std::string firstPcm = Pcm(first);
    const std::string out = work / (std::string("out") + jobs);
    // Both sources map to t.flac. --overwrite must not let the second replace the first one's
    // output.
    RunResult r = Cli(home.path(), {"convert", "--encoder", "17", "--overwrite", "--delete-source", "--jobs", jobs,
                                    "--output", out, first, second});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("File 01: written"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("File 02: skipped"), std::string::npos) << r.out;
    // The refusal names the output, the source that made it and the refused source.
    EXPECT_NE(r.err.find(out + "/t.flac is the output of " + first + " in this job; " + second), std::string::npos)
        << r.err;
    // The output holds the first source's samples.
    EXPECT_EQ(Pcm(out + "/t.flac"), firstPcm);
    EXPECT_FALSE(plym::FileExists(first)) << "converted: its source goes";
    EXPECT_TRUE(plym::FileExists(second)) << "not converted: its source stays";
  }
}

// The output named by a relative path, or through a link, is still the source: refused, and the
// source stays, in both kinds of conversion.
TEST_F(CliConvertTest, TheSameFileUnderAnotherNameIsRefused) {
  plym::CreateDirectories(work / "dl");
  // link points at dl, so link/x.wav is the same file as dl/x.wav.
  ASSERT_EQ(::symlink((work / "dl").c_str(), (work / "link").c_str()), 0);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // Relative names below resolve from work. The previous folder is restored after the loop.
  ASSERT_EQ(::chdir(work.path().c_str()), 0);
  struct Case {
    std::vector<std::string> mode;
    std::string output;
  };
  // Each kind of conversion is tried with the plain relative folder and through the link, once
  // with a trailing slash.
  for (const Case& c : {Case{{"--to", "wav"}, "dl"}, Case{{"--encoder", "-1"}, "dl"}, Case{{"--to", "wav"}, "link"},
                        Case{{"--encoder", "-1"}, "link/"}}) {
    SCOPED_TRACE(c.mode[1] + " " + c.output);
    // The source is written anew each round.
    const std::string source = Tone("dl/x.wav", 0.3);
    const std::string pcm = Pcm(source);
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    // Both --overwrite and --delete-source would destroy the source if the same-file check missed
    // it.
    args.insert(args.end(), {"--overwrite", "--delete-source", "--output", c.output, "dl/x.wav"});
    RunResult r = Cli(home.path(), args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Input filename is same as the output filename"), std::string::npos) << r.err;
    // Same samples as before the run: the source was neither deleted nor overwritten.
    EXPECT_EQ(Pcm(source), pcm) << "the source is gone or changed";
  }
  // Restores the runner's working folder for the tests that follow.
  ASSERT_EQ(::chdir(cwd), 0);
}

}  // namespace
