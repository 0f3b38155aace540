// The plug-in reader over in_ffmpeg.so and the WMA reader over WmAudSDK.so, checked against
// ffmpeg's own decoding of files written by independent encoders.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <future>
#include <vector>

#include "streams/ISndStream.h"
#include "streams/ISndStreamWMA.h"
#include "streams/ISndStreamWinAmp.h"
#include "streams/WinampPluginHost.h"
#include "support/TestSupport.h"

using plym::test::HaveProgram;
using plym::test::RunProgram;

namespace {

// 44100 + 22050 + 13 = 66163 frames, about 1.5 s.
constexpr int kFrames = 44100 + 44100 / 2 + 13;  // an odd length that fills no codec frame

// A stereo source with tones and a little noise, as a 16-bit WAV file.
void WriteSource(const std::string& path) {
  // This is called from SetUp, so the ASSERT below returns from this function, not from the test.
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> pcm(size_t(kFrames) * 2);
  uint32_t noise = 1;
  for (int i = 0; i < kFrames; ++i) {
    // A linear congruential step keeps the noise the same on every run without a library
    // generator.
    noise = noise * 1664525u + 1013904223u;
    double t = double(i) / 44100.0;
    // The left channel peaks at 0.4 + 0.2 = 0.6 and the right at 0.4 + 0.05, so scaling by 32767
    // never clips.
    double l = 0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1250 * t);
    // noise >> 16 is 0 to 65535, so the term lies in [-0.05, 0.05).
    double r = 0.4 * std::sin(2 * M_PI * 330 * t) + 0.05 * (double(noise >> 16) / 32768.0 - 1.0);
    pcm[size_t(i) * 2] = int16_t(l * 32767);
    pcm[size_t(i) * 2 + 1] = int16_t(r * 32767);
  }
  // sf_write_short counts individual values rather than frames, so this is the whole interleaved
  // buffer.
  sf_write_short(f, pcm.data(), sf_count_t(pcm.size()));
  sf_close(f);
}

std::vector<uint8_t> ReadAll(ISndStream& s, uint32_t request) {
  // The buffer holds at least 9000 bytes even when the request is smaller, and reading stops at
  // the first result of zero or less.
  std::vector<uint8_t> all, buf(std::max<uint32_t>(request, 9000));
  for (long n; (n = s.Read(buf.data(), request)) > 0;) all.insert(all.end(), buf.begin(), buf.begin() + n);
  return all;
}

// ffmpeg's decoding as 16-bit PCM at the file's rate and channels.
std::vector<uint8_t> FfmpegPcm(const std::string& path) {
  auto r = RunProgram({"ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", "-"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

class DecoderReadersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Unloading first means the suite starts from a fresh scan of the plug-in folders.
    WinampPlugins().Unload();
    WinampPlugins().Load();
  }
  void SetUp() override {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    m_source = m_dir / "source.wav";
    WriteSource(m_source);
  }

  // Encodes the source with a command whose last two words are the input and output names.
  std::string Encode(const std::string& name, std::vector<std::string> argv) {
    std::string out = m_dir / name;
    // Every word that is exactly IN or OUT is replaced, wherever it appears.
    for (std::string& a : argv) {
      if (a == "IN") a = m_source;
      if (a == "OUT") a = out;
    }
    auto r = RunProgram(argv);
    // A failed encode is only recorded, and the path is returned anyway.
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
    return out;
  }

  plym::test::ScopedTempDir m_dir;
  std::string m_source;
};

TEST_F(DecoderReadersTest, EveryFormatDecodesLikeFfmpeg) {
  struct Case {
    const char* file;
    std::vector<std::string> encode;
    bool lossless;  // decodes to the source itself
    bool gapless;   // the container records delay and padding: exactly the source's length
  };
  // withFfmpeg builds "ffmpeg -v error -i IN", then the codec arguments, then OUT.
  const std::vector<std::string> ff = {"ffmpeg", "-v", "error", "-i", "IN"};
  auto withFfmpeg = [&](std::vector<std::string> args) {
    std::vector<std::string> v = ff;
    v.insert(v.end(), args.begin(), args.end());
    v.push_back("OUT");
    return v;
  };
  std::vector<Case> cases = {
      {"lame.mp3", {"lame", "--quiet", "-b", "128", "IN", "OUT"}, false, true},
      {"vorbis.ogg", {"oggenc", "-Q", "-q", "3", "-o", "OUT", "IN"}, false, true},
      {"flac.flac", {"flac", "-s", "-o", "OUT", "IN"}, true, true},
      {"opus.opus", withFfmpeg({"-c:a", "libopus", "-b:a", "96k"}), false, false},
      {"aac.m4a", withFfmpeg({"-c:a", "aac", "-b:a", "128k"}), false, false},
      {"layer2.mp2", withFfmpeg({"-c:a", "mp2", "-b:a", "192k"}), false, false},
      {"wavpack.wv", withFfmpeg({"-c:a", "wavpack"}), true, true},
      {"tta.tta", withFfmpeg({"-c:a", "tta"}), true, true},
      {"alac.m4a", withFfmpeg({"-c:a", "alac"}), true, true},
      {"ac3.ac3", withFfmpeg({"-c:a", "ac3"}), false, false},
      {"aiff.aiff", withFfmpeg({"-c:a", "pcm_s16be"}), true, true},
      {"musepack.mpc", {"mpcenc", "--silent", "--standard", "IN", "OUT"}, false, false},
  };
  std::vector<uint8_t> source;
  {
    SF_INFO info{};
    SNDFILE* f = sf_open(m_source.c_str(), SFM_READ, &info);
    // The source is 16-bit stereo, so each frame takes four bytes.
    source.resize(size_t(info.frames) * 4);
    sf_read_short(f, reinterpret_cast<short*>(source.data()), info.frames * 2);
    sf_close(f);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A case whose encoder program is not installed is skipped without a failure.
    if (!HaveProgram(c.encode[0])) continue;
    std::string file = Encode(c.file, c.encode);
    std::unique_ptr<ISndStream> s = CreateSndStream(file);
    // Every one of these formats must be read through the plug-in reader.
    ASSERT_TRUE(dynamic_cast<ISndStreamWinAmp*>(s.get()));
    ASSERT_TRUE(s->OpenStream(file));
    std::vector<uint8_t> ours = ReadAll(*s, s->m_dwBufferSize);
    s->CloseStream();
    std::vector<uint8_t> theirs = FfmpegPcm(file);
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs) << "the samples differ from ffmpeg's";
    if (c.lossless) {
      EXPECT_TRUE(ours == source) << "a lossless file decodes to its source";
    }
    if (c.gapless) {
      // Four bytes per stereo frame; this holds only where the container removes encoder delay and
      // padding.
      EXPECT_EQ(ours.size() / 4, size_t(kFrames)) << "encoder delay and padding removed";
    }
  }
}

TEST_F(DecoderReadersTest, WmaReaderDeliversFfmpegsSamplesWhateverTheBufferSize) {
  std::string file = Encode("wma2.wma", {"ffmpeg", "-v", "error", "-i", "IN", "-c:a", "wmav2", "-b:a", "128k", "OUT"});
  std::vector<uint8_t> theirs = FfmpegPcm(file);
  // The first request matches the reader's own 0x40000-byte buffer; 1000 bytes forces many partial
  // reads.
  for (uint32_t request : {0x40000u, 1000u}) {
    SCOPED_TRACE(request);
    std::unique_ptr<ISndStream> s = CreateSndStream(file);
    ASSERT_TRUE(dynamic_cast<ISndStreamWMA*>(s.get()));
    ASSERT_TRUE(s->OpenStream(file));
    EXPECT_EQ(s->m_dwBufferSize, 0x40000u);
    EXPECT_EQ(s->m_strFileExt, "wma");
    EXPECT_EQ(s->m_nChannels, 2);
    EXPECT_EQ(s->m_nSampleRate, 44100);
    // 66163 frames at 44100 Hz last about 1500 ms.
    EXPECT_NEAR(double(s->GetTotalTime()), 1500.0, 100.0);
    EXPECT_GT(s->GetBitRate(), 0);
    std::vector<uint8_t> ours = ReadAll(*s, request);
    EXPECT_TRUE(ours == theirs) << ours.size() << " bytes against " << theirs.size();
    EXPECT_GE(s->m_nPercent, 90);
    // After the end, Read answers at once.
    uint8_t more[4096];
    // Running the read in a separate task turns a hang into a five-second time-out.
    auto again = std::async(std::launch::async, [&] { return s->Read(more, sizeof more); });
    ASSERT_EQ(again.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(again.get(), 0);
    EXPECT_TRUE(s->CloseStream());
  }
}

TEST_F(DecoderReadersTest, WmaReaderSeeks) {
  std::string file = Encode("seek.wma", {"ffmpeg", "-v", "error", "-i", "IN", "-c:a", "wmav2", "OUT"});
  ISndStreamWMA s;
  ASSERT_TRUE(s.OpenStream(file));
  // The expected result is half the total time, in the same unit GetTotalTime reports.
  long half = long(double(s.GetTotalTime()) * 50 * 0.01);
  EXPECT_EQ(s.Seek(50, ISndStream::kSeekPercent), half);
  const size_t whole = FfmpegPcm(file).size();
  std::vector<uint8_t> rest = ReadAll(s, s.m_dwBufferSize);
  EXPECT_GT(rest.size(), 0u);
  // After a seek to the middle, less than three quarters of the full decode should remain.
  EXPECT_LT(rest.size(), whole * 3 / 4);
  EXPECT_EQ(s.Seek(5, 103), 0);  // an unknown kind seeks to the start
  // After seeking back to the start, the whole decode is delivered again.
  EXPECT_EQ(ReadAll(s, s.m_dwBufferSize).size(), whole);
}

TEST_F(DecoderReadersTest, UnreadableFilesFailToOpen) {
  std::string junk = m_dir / "junk.mp3";
  // 5000 bytes of 'x' carry the right extension but hold no audio.
  plym::test::WriteFile(junk, std::string(5000, 'x'));
  std::string junkWma = m_dir / "junk.wma";
  plym::test::WriteFile(junkWma, std::string(5000, 'x'));
  // The list covers a junk MP3, a junk WMA and a file that does not exist; none of them may open.
  for (const std::string& name : {junk, junkWma, m_dir / "missing.ogg"}) {
    std::unique_ptr<ISndStream> s = CreateSndStream(name);
    EXPECT_FALSE(s->OpenStream(name)) << name;
  }
}

}  // namespace
