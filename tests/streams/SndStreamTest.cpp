/*
 * Tests the file-type selection for readers, the WAV reader and the WAV file class, using files
 * written with libsndfile whose interleaved sample i is i × 37 cut to 16 bits. CreateSndStream
 * chooses the WAV reader only from a name's last three characters. The WAV reader always delivers
 * 16-bit samples, even from a 24-bit file, while its percentage is counted against the file's own
 * sample width. CAudioFile writes a 16-bit WAV and reads back the same header values and samples.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

#include "streams/AudioFile.h"
#include "streams/ISndStream.h"
#include "streams/ISndStreamWAV.h"
#include "support/TestSupport.h"

namespace {

// Samples wrap at 16 bits, and the ASSERT returns only from this function.
void WriteSndFile(const std::string& path, int format, int frames, int rate = 44100, int channels = 2) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> data(size_t(frames) * channels);
  for (size_t i = 0; i < data.size(); ++i) data[i] = short(i * 37);
  sf_write_short(f, data.data(), sf_count_t(data.size()));
  sf_close(f);
}

TEST(CreateSndStream, PicksTheReaderByTheLastThreeCharacters) {
  struct Case {
    const char* name;
    bool wavReader;
  } cases[] = {{"SONG.WAV", true}, {"a.wav", true}, {"a.ogg", false}, {"noext", false}, {"x.WMA", false}};
  for (auto& c : cases) {
    auto s = CreateSndStream(c.name);
    EXPECT_EQ(dynamic_cast<ISndStreamWAV*>(s.get()) != nullptr, c.wavReader) << c.name;
  }
  EXPECT_EQ(ReadableFileTypes(""), "OGG;WAV;MP3;MP2;MP1;WMA");
  // An extra type is put in front of the built-in list.
  EXPECT_EQ(ReadableFileTypes("FLAC"), "FLAC;OGG;WAV;MP3;MP2;MP1;WMA");
}

TEST(ISndStreamWAV, ReportsFormatTimesAndDeliversAllSamples) {
  plym::test::ScopedTempDir dir;
  std::string path = dir / "t.wav";
  // 127890 frames / 44100 Hz = 2.9 s.
  WriteSndFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 127890);  // 2.9 s
  ISndStreamWAV s;
  ASSERT_TRUE(s.OpenStream(path));
  EXPECT_EQ(s.m_dwBufferSize, 12000u);
  EXPECT_EQ(s.m_nChannels, 2);
  EXPECT_EQ(s.m_nSampleRate, 44100);
  EXPECT_EQ(s.GetBitRate(), 44100 * 16 * 2);
  // 2.9 s is reported as 2000 ms, so the total is cut to whole seconds.
  EXPECT_EQ(s.GetTotalTime(), 2000);
  std::vector<uint8_t> buf(12000);
  long total = 0;
  for (long n; (n = s.Read(buf.data(), 12000)) > 0;) {
    if (total == 0) {
      // The second value is the right channel of frame 0: 1 × 37.
      EXPECT_EQ(reinterpret_cast<short*>(buf.data())[1], 37);
    }
    total += n;
  }
  // Four bytes per 16-bit stereo frame.
  EXPECT_EQ(total, 127890L * 4);
  EXPECT_EQ(s.m_nPercent, 100);
  EXPECT_EQ(s.GetCurrentTime(), 2000);
  EXPECT_TRUE(s.CloseStream());
  // Once the stream is closed, a seek returns -1.
  EXPECT_EQ(s.Seek(0, ISndStream::kSeekPercent), -1);
}

TEST(ISndStreamWAV, CountsWideSamplesByTheirOwnSizeAndHandlesEmptyFiles) {
  plym::test::ScopedTempDir dir;
  WriteSndFile(dir / "24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100);
  ISndStreamWAV s;
  ASSERT_TRUE(s.OpenStream(dir / "24.wav"));
  std::vector<uint8_t> buf(12000);
  long total = 0;
  for (long n; (n = s.Read(buf.data(), 12000)) > 0;) total += n;
  EXPECT_EQ(total, 44100L * 4);  // still 16-bit samples
  // The 176400 bytes read, against the 264600 bytes of 24-bit data, give 66 %.
  EXPECT_EQ(s.m_nPercent, 66);  // counted with 3 bytes per sample

  WriteSndFile(dir / "empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0);
  ISndStreamWAV e;
  ASSERT_TRUE(e.OpenStream(dir / "empty.wav"));
  // An empty file still opens, and its first read returns zero.
  EXPECT_EQ(e.Read(buf.data(), 12000), 0);
  EXPECT_EQ(e.m_nPercent, 0);

  ISndStreamWAV missing;
  EXPECT_FALSE(missing.OpenStream(dir / "missing.wav"));
}

TEST(CAudioFile, WritesSixteenBitWavAndReadsItBack) {
  plym::test::ScopedTempDir dir;
  CAudioFile out;
  ASSERT_TRUE(out.OpenForWrite(dir / "o.wav", 22050, 1));
  std::vector<int16_t> samples = {0, 1, -1, 32767, -32768};
  // The length is given in bytes: 5 samples × 2.
  ASSERT_TRUE(out.WriteSamples(samples.data(), long(samples.size() * 2)));
  out.Close();

  CAudioFile in;
  ASSERT_TRUE(in.OpenForRead(dir / "o.wav"));
  EXPECT_EQ(in.SampleRate(), 22050);
  EXPECT_EQ(in.Channels(), 1);
  EXPECT_EQ(in.BitsPerSample(), 16);
  EXPECT_EQ(in.SamplesLeft(), 5);
  std::vector<int16_t> back(8);
  // The 16-byte request asks for more than the file holds, so only the 10 bytes of its 5 samples
  // are returned.
  EXPECT_EQ(in.ReadSamples(back.data(), 16), 10);
  back.resize(5);
  EXPECT_EQ(back, samples);
  EXPECT_EQ(in.SamplesLeft(), 0);
  EXPECT_FALSE(in.OpenForRead(dir / "none.wav"));
}

}  // namespace
