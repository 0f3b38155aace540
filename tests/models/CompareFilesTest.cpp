/*
 * Checks CompareAudioFiles on files written with libsndfile. WAV and FLAC files with the same
 * samples compare as identical. A single changed right-channel sample is found with its frame,
 * channel and value, and a shorter file differs without a first-difference frame. A channel
 * mismatch, a missing file and a cancel flag that is already set each give their own outcome.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

#include "models/CompareFiles.h"
#include "support/TestSupport.h"

namespace {

// A stereo 16-bit file of `frames` frames: left = frame number, right = minus it.
std::string WriteWav(const std::string& path, int frames, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                     int changeFrame = -1, int rate = 44100) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<short> samples;
  for (int i = 0; i < frames; ++i) {
    // The modulo keeps both samples within the short range, and they repeat every 30000 frames.
    samples.push_back(short(i % 30000));
    // Only the right sample of changeFrame becomes 7; the left channel never differs.
    samples.push_back(short(i == changeFrame ? 7 : -(i % 30000)));
  }
  sf_writef_short(f, samples.data(), frames);
  sf_close(f);
  return path;
}

TEST(CompareFiles, FindsTheFirstDifferenceAcrossFormats) {
  plym::test::ScopedTempDir dir;
  const std::string wav = WriteWav(dir / "a.wav", 50000);
  const std::string flac = WriteWav(dir / "a.flac", 50000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  // The changed frame is 44100, one second at the default rate, which is why the text below shows
  // "0:01.000".
  const std::string changed = WriteWav(dir / "b.wav", 50000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100);
  const std::string shorter = WriteWav(dir / "c.wav", 40000);
  const std::string mono = dir / "m.wav";
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The mono file has a header and no frames; its channel count alone must give FormatDiffers.
    sf_close(sf_open(mono.c_str(), SFM_WRITE, &info));
  }

  int lastPercent = -1;
  CompareResult same = CompareAudioFiles(wav, flac, [&](int p) { lastPercent = p; });
  EXPECT_EQ(same.outcome, CompareResult::Identical) << "lossless: the same samples";
  EXPECT_EQ(same.framesCompared, 50000);
  EXPECT_EQ(lastPercent, 100);

  CompareResult diff = CompareAudioFiles(wav, changed);
  EXPECT_EQ(diff.outcome, CompareResult::Different);
  EXPECT_EQ(diff.firstDifference, 44100);
  // Channels are counted from 1, so 2 is the right channel.
  EXPECT_EQ(diff.channel, 2);
  EXPECT_EQ(diff.valueB, 7);
  EXPECT_EQ(diff.differingFrames, 1);
  EXPECT_NE(CompareResultText(diff).find("0:01.000"), std::string::npos) << CompareResultText(diff);

  CompareResult length = CompareAudioFiles(wav, shorter);
  EXPECT_EQ(length.outcome, CompareResult::Different);
  // The shared 40000 frames are equal, so no frame is named; the shorter length appears in
  // framesB.
  EXPECT_EQ(length.firstDifference, -1);
  EXPECT_EQ(length.framesB, 40000);

  EXPECT_EQ(CompareAudioFiles(wav, mono).outcome, CompareResult::FormatDiffers);
  CompareResult missing = CompareAudioFiles(wav, dir / "none.wav");
  EXPECT_EQ(missing.outcome, CompareResult::OpenFailed);
  EXPECT_NE(CompareResultText(missing).find("none.wav"), std::string::npos);

  std::atomic<bool> cancel{true};
  // The flag is set before the call, so the comparison is cancelled before it can finish.
  EXPECT_EQ(CompareAudioFiles(wav, flac, {}, &cancel).outcome, CompareResult::Cancelled);
}

}  // namespace
