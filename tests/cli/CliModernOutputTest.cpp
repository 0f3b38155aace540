// Opus and Apple Lossless rips, and the ReplayGain tags of rips and conversions checked against
// ffmpeg's EBU R128 meter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "demodisc/DiscImage.h"
#include "support/TestSupport.h"

namespace {

using namespace plym::image;
using plym::test::BinDir;
using plym::test::HaveProgram;
using plym::test::RunProgram;
using plym::test::RunResult;

// Decodes any file ffmpeg can read to raw signed 16-bit little-endian PCM on standard output. The
// sample rate and channel count are left as ffmpeg finds them, so the result compares byte for
// byte with the samples from RenderTrack.
std::string Decode(const std::string& file) {
  return RunProgram({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-acodec", "pcm_s16le", "-"}).out;
}

// Format and stream tags as ffprobe reads them, names upper-cased.
std::map<std::string, std::string> Tags(const std::string& file) {
  // With default=nw=1, ffprobe prints each tag as one line "TAG:name=value" and no section
  // headers.
  std::string out = RunProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags", "-of",
                                "default=nw=1", file})
                        .out;
  std::map<std::string, std::string> tags;
  for (size_t at = 0; at < out.size();) {
    // On a last line without a newline, find returns npos and min clamps it to the size. That
    // moves at past the end, and the loop stops.
    size_t end = std::min(out.find('\n', at), out.size());
    std::string line = out.substr(at, end - at);
    at = end + 1;
    // rfind starting at position 0 is a prefix test, so only lines starting with "TAG:" are
    // parsed.
    if (line.rfind("TAG:", 0) != 0) continue;
    size_t eq = line.find('=');
    // The key is the text between "TAG:" and the first '='. For example, "TAG:title=One" gives
    // "title", which is upper-cased to "TITLE" so that tags from different containers are looked
    // up the same way.
    std::string key = line.substr(4, eq - 4);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // If a format tag and a stream tag share a name, the later line wins.
    tags[key] = line.substr(eq + 1);
  }
  return tags;
}

// Integrated loudness of 16-bit stereo 44.1 kHz samples after ffmpeg's ebur128 filter.
double FfmpegLoudness(const std::string& pcm, const std::string& folder) {
  // Each call writes over the same file, so calls that use one folder must run one after another.
  const std::string raw = folder + "/measure.raw";
  plym::test::WriteFile(raw, pcm);
  // The raw input has no header, so its format is given on the command line. ebur128 with
  // metadata=1 attaches lavfi.r128.I to frames, ametadata prints it to standard output as
  // key=value lines, and the null muxer discards the audio.
  RunResult r = RunProgram({"ffmpeg", "-v", "error", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", raw, "-af",
                            "ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:file=-", "-f", "null", "-"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The value is printed again and again as the measurement builds up, so the last one covers the
  // whole input. 13 is the length of "lavfi.r128.I=". If no value was printed, the result is 0.
  const size_t at = r.out.rfind("lavfi.r128.I=");
  return at == std::string::npos ? 0 : std::atof(r.out.c_str() + at + 13);
}

// Takes the largest absolute value over every 16-bit sample of both channels and scales it so that
// 32768 is 1.0. For example, a peak of 16384 gives 0.5. A trailing odd byte is ignored.
double SamplePeak(const std::string& pcm) {
  int peak = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    int16_t v;
    std::memcpy(&v, pcm.data() + i, 2);
    peak = std::max(peak, std::abs(int(v)));
  }
  return peak / 32768.0;
}

class CliModernOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    layout.title = "Album";
    layout.performer = "Band";
    // The first field is the length in sectors, read at 75 sectors per second: 300 gives a
    // 4-second track. The titles become file names and TITLE tags.
    layout.tracks = {{300, TrackContent::Music, 0.9, "One", ""},
                     {400, TrackContent::Music, 0.2, "Two", ""},
                     {250, TrackContent::Noise, 0.5, "Three", ""}};
    std::string error;
    ASSERT_TRUE(WriteCueImage(layout, home / "disc.cue", &error)) << error;
    // TempDir points inside the scoped home before any rip, so intermediate files stay in that
    // home.
    Cli({"config", "set", "General", "TempDir", home / "tmp"});
  }
  RunResult Cli(std::vector<std::string> args) {
    // The global options go in front of the command and its own arguments.
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "disc.cue"});
    return RunProgram(args);
  }
  std::string Track(size_t i) {
    auto bytes = RenderTrack(layout, i);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string File(const std::string& folder, size_t i, const std::string& ext) {
    // For example, File("alac", 0, "m4a") gives home/alac/01-One.m4a. The "0" is literal, so this
    // holds only for fewer than ten tracks.
    return home / (folder + "/0" + std::to_string(i + 1) + "-" + layout.tracks[i].title + "." + ext);
  }

  plym::test::ScopedTempDir home;
  DiscLayout layout;
};

TEST_F(CliModernOutputTest, OpusAndAlacRipsDecodeWithTheirTags) {
  RunResult r = Cli({"rip", "--encoder", "19", "--output", home / "alac", "--jobs", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (size_t i = 0; i < 3; ++i) {
    const std::string file = File("alac", i, "m4a");
    // A comparison inside EXPECT_TRUE keeps a failure from printing whole sample buffers.
    EXPECT_TRUE(Decode(file) == Track(i)) << file;  // lossless, bit for bit
    auto tags = Tags(file);
    EXPECT_EQ(tags["TITLE"], layout.tracks[i].title);
    EXPECT_EQ(tags["ARTIST"], "Band");
    EXPECT_EQ(tags["ALBUM"], "Album");
    // The track tag is "number/total", for example "2/3".
    EXPECT_EQ(tags["TRACK"], std::to_string(i + 1) + "/3");
    EXPECT_NE(tags["REPLAYGAIN_TRACK_GAIN"], "");
    EXPECT_NE(tags["REPLAYGAIN_ALBUM_GAIN"], "");
  }

  r = Cli({"rip", "--encoder", "18", "--output", home / "opus"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (size_t i = 0; i < 3; ++i) {
    const std::string file = File("opus", i, "opus");
    auto tags = Tags(file);
    EXPECT_EQ(tags["TITLE"], layout.tracks[i].title);
    EXPECT_EQ(tags["ALBUM"], "Album");
    // Opus carries R128 gains (to -23 LUFS, in 1/256 dB), no ReplayGain tags.
    EXPECT_NE(tags["R128_TRACK_GAIN"], "");
    EXPECT_NE(tags["R128_ALBUM_GAIN"], "");
    EXPECT_EQ(tags.count("REPLAYGAIN_TRACK_GAIN"), 0u);
    // The whole track, at 48 kHz, without the encoder's padding.
    const double seconds = layout.tracks[i].sectors / 75.0;
    // Each stereo 16-bit frame is 4 bytes, so bytes/4/48000 gives seconds. Track 1 has 300
    // sectors, which is 4.0 s, and must match within 1 ms.
    EXPECT_NEAR(double(RunProgram({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-ar", "48000", "-"}).out.size()) /
                    4 / 48000,
                seconds, 0.001);
    if (HaveProgram("opusinfo")) {
      EXPECT_EQ(RunProgram({"opusinfo", file}).exitCode, 0) << file;
    }
  }
  // Conversion reads Opus.
  r = Cli({"convert", "--to", "wav", "--output", home / "back", File("opus", 0, "opus")});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Opus is lossy, so the test asks only for 90% of the original size. Track 1 is 300 × 2352 =
  // 705600 bytes, so the WAV must decode to more than 635040 bytes.
  EXPECT_GT(Decode(home / "back/01-One.wav").size(), Track(0).size() * 9 / 10);
}

TEST_F(CliModernOutputTest, ReplayGainAgreesWithAnEbuR128Meter) {
  RunResult r = Cli({"rip", "--encoder", "17", "--output", home / "flac"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string album;
  // The three tracks joined together are measured as one programme for the album gain.
  for (size_t i = 0; i < 3; ++i) album += Track(i);
  // Gain is -18 minus the measured loudness: a track at -12 LUFS gets -6 dB. The tags must match
  // within 0.1 dB.
  const double albumGain = -18 - FfmpegLoudness(album, home.path());
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string file = File("flac", i, "flac");
    auto tags = Tags(file);
    const double trackGain = -18 - FfmpegLoudness(Track(i), home.path());
    EXPECT_NEAR(std::atof(tags["REPLAYGAIN_TRACK_GAIN"].c_str()), trackGain, 0.1) << tags["REPLAYGAIN_TRACK_GAIN"];
    // The value ends in " dB". atof reads only the number before it.
    EXPECT_NE(tags["REPLAYGAIN_TRACK_GAIN"].find(" dB"), std::string::npos);
    // 0.0001 is about three steps of one 16-bit sample (1/32768).
    EXPECT_NEAR(std::atof(tags["REPLAYGAIN_TRACK_PEAK"].c_str()), SamplePeak(Track(i)), 0.0001);
    EXPECT_NEAR(std::atof(tags["REPLAYGAIN_ALBUM_GAIN"].c_str()), albumGain, 0.1) << tags["REPLAYGAIN_ALBUM_GAIN"];
    EXPECT_NEAR(std::atof(tags["REPLAYGAIN_ALBUM_PEAK"].c_str()), SamplePeak(album), 0.0001);
    // The rest of the tags and the audio stay as they were.
    EXPECT_EQ(tags["TITLE"], layout.tracks[i].title);
    EXPECT_TRUE(Decode(file) == Track(i));
    // Shown in the summary.
    EXPECT_NE(r.out.find("ReplayGain track " + tags["REPLAYGAIN_TRACK_GAIN"]), std::string::npos) << r.out;
  }

  // MP3 carries them as ID3v2 TXXX frames.
  r = Cli({"rip", "--encoder", "0", "--output", home / "mp3", "--tracks", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  auto mp3 = Tags(File("mp3", 1, "mp3"));
  EXPECT_NEAR(std::atof(mp3["REPLAYGAIN_TRACK_GAIN"].c_str()), -18 - FfmpegLoudness(Track(1), home.path()), 0.1);
  EXPECT_EQ(mp3["TITLE"], "Two");

  // A conversion measures the file it encodes (no album of its own).
  r = Cli({"convert", "--to", "wav", "--output", home / "in", File("flac", 2, "flac")});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The WAV made from track 3's FLAC is encoded again. The conversion measures only this one file,
  // so it writes a track gain and no album gain.
  r = Cli({"convert", "--encoder", "12", "--output", home / "ogg", "--overwrite", home / "in/03-Three.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  auto ogg = Tags(home / "ogg/03-Three.ogg");
  EXPECT_NEAR(std::atof(ogg["REPLAYGAIN_TRACK_GAIN"].c_str()), -18 - FfmpegLoudness(Track(2), home.path()), 0.1);
  EXPECT_EQ(ogg.count("REPLAYGAIN_ALBUM_GAIN"), 0u);

  // The setting turns them off.
  Cli({"config", "set", "General", "ReplayGain", "0"});
  r = Cli({"rip", "--encoder", "17", "--output", home / "plain", "--tracks", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Tags(File("plain", 0, "flac")).count("REPLAYGAIN_TRACK_GAIN"), 0u);
  EXPECT_EQ(r.out.find("ReplayGain"), std::string::npos) << r.out;
}

}  // namespace
