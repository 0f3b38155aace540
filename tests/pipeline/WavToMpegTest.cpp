// The job's file-encoding step on WAV files already on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/UserInterface.h"
#include "pipeline/PipelineFixture.h"
#include "pipeline/RipJob.h"
#include "streams/AudioFile.h"

namespace {

using plym::test::RunProgram;

// The fixture writes one WAV under home/in before each test, and every test encodes that file
// through a single-task rip job and checks what comes out.
class WavToMpegTest : public PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    // Decode runs ffmpeg, so without it no test here can check its output.
    if (!plym::test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    plym::CreateDirectories(home / "in");
    // A fixed seed gives the same samples on every run, so the expected values can be computed
    // from them.
    std::mt19937 rng(5);
    samples.resize(44100);
    // Values lie in [-10000, 9999], so the largest magnitude is 10000, reached only by -10000.
    for (auto& s : samples) s = int16_t(int(rng() % 20000) - 10000);
    CAudioFile f;
    ASSERT_TRUE(f.OpenForWrite(home / "in/song.wav", 44100, 2));
    // The 44100 interleaved values make 22050 stereo frames; the length is passed in bytes, two
    // per value.
    f.WriteSamples(samples.data(), long(samples.size() * 2));
  }
  CTrackTask Task(int encoder, const std::string& outDir) {
    CTrackTask t;
    t.m_strFile = home / "in/song.wav";
    t.m_strOutputDir = outDir;
    t.m_nEncoderId = encoder;
    t.m_bEncode = true;
    return t;
  }
  std::vector<TrackOutcome> Run(const CTrackTask& task) {
    CTrackTaskList tasks;
    CRipJob job(tasks);
    tasks.Add(task);
    job.Start();
    // This is EXPECT rather than ASSERT, so Close and Outcomes still run after a time-out.
    EXPECT_TRUE(job.WaitForFinished(std::chrono::minutes(1)));
    job.Close();
    return job.Outcomes();
  }
  std::vector<int16_t> Decode(const std::string& file) {
    std::string raw = RunProgram({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-acodec", "pcm_s16le", "-"}).out;
    // ffmpeg writes raw 16-bit PCM at the file's own rate and channels; an odd trailing byte is
    // dropped.
    std::vector<int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), out.size() * 2);
    return out;
  }
  std::vector<int16_t> samples;
};

TEST_F(WavToMpegTest, EncodesTheFileLosslesslyAndKeepsTheSource) {
  // Encoder 17 is expected to write song.flac into out/.
  auto outcomes = Run(Task(17, home / "out/"));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, 0);
  // A lossless encode must decode back to exactly the samples that were written.
  EXPECT_EQ(Decode(home / "out/song.flac"), samples);
  EXPECT_TRUE(plym::FileExists(home / "in/song.wav"));
}

TEST_F(WavToMpegTest, NormalizingMeasuresThePeakAndTheEncoderAppliesTheFactor) {
  CTrackTask t = Task(17, home / "out/");
  t.m_bNormalize = true;
  ASSERT_EQ(Run(t)[0].result, 0);
  auto out = Decode(home / "out/song.flac");
  ASSERT_EQ(out.size(), samples.size());
  // The expected gain is rebuilt from the peak magnitude of 10000 and checked on one sample, with
  // a tolerance of 1 for rounding.
  double factor = 90 / ((10000 - 0.99999) * 0.0030517578125) * 0.99999;  // the peak is -10000
  EXPECT_NEAR(out[100], samples[100] * factor, 1.0);
}

TEST_F(WavToMpegTest, SameInputAndOutputNameFailsWithoutTouchingTheSource) {
  // The non-interactive interface is swapped in for the run and the previous one restored
  // afterwards.
  auto ui = std::make_shared<plym::NonInteractiveUserInterface>();
  auto previous = plym::SetUserInterface(ui);
  // Encoder 10 writes WAV, and with in/ as the output folder the output path equals the input
  // path.
  auto outcomes = Run(Task(10, home / "in/"));  // WAV output into the source's own folder
  plym::SetUserInterface(previous);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, 1);
  CAudioFile f;
  ASSERT_TRUE(f.OpenForRead(home / "in/song.wav"));
  // SamplesLeft counts values across both channels, so an untouched source still holds all 44100.
  EXPECT_EQ(f.SamplesLeft(), int64_t(samples.size()));
}

}  // namespace
