// The sound card's output and input streams against a private PulseAudio daemon with a null sink:
// what we play is recorded from the sink's monitor by the server's own client (parec) and found
// again sample for sample; what another client (pacat) plays is what our recording stream reads.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "streams/PlayWavStream.h"
#include "streams/PulseConnection.h"
#include "streams/RecordWavStream.h"
#include "support/PulseTestServer.h"

using namespace plym::test;

namespace {

#define REQUIRE_SOUND_SERVER(server) \
  if (!(server).Running()) GTEST_SKIP() << "no private sound server: " << (server).Problem()

const Pcm& TestTone() {
  static const Pcm tone = SineWave(44100 / 2, 997, 12000);
  return tone;
}

long WriteAll(CPlayWavStream& out, const Pcm& pcm) {
  return out.Write(reinterpret_cast<const uint8_t*>(pcm.data()), uint32_t(pcm.size() * 2));
}

TEST(SoundIo, WithoutAServerEveryStreamFailsAtOnceWithAMessage) {
  ScopedNoSoundServer none;
  const auto start = std::chrono::steady_clock::now();
  CPlayWavStream out;
  EXPECT_FALSE(out.OpenStream(""));
  EXPECT_NE(out.LastError().find("No sound server"), std::string::npos) << out.LastError();
  EXPECT_LE(out.Write(reinterpret_cast<const uint8_t*>(TestTone().data()), 4096), 0);
  EXPECT_TRUE(out.CloseStream());

  RecordWavStream in;
  EXPECT_FALSE(in.OpenStream(""));
  EXPECT_NE(in.LastError().find("No sound server"), std::string::npos) << in.LastError();
  uint8_t buffer[4096];
  EXPECT_LE(in.Read(buffer, sizeof buffer), 0);

  std::vector<plym::SoundDevice> devices;
  std::string error;
  EXPECT_FALSE(plym::ListRecordingDevices(devices, error));
  EXPECT_NE(error.find("No sound server"), std::string::npos) << error;
  // Reported, not hung: far below the time-outs of a stalled server.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(SoundIo, PlayedSamplesReachTheOutputUnchanged) {
  PulseTestServer server;
  REQUIRE_SOUND_SERVER(server);
  ScopedTempDir dir;
  SinkMonitor monitor(dir / "monitor.raw");
  ASSERT_TRUE(monitor.Started());
  CPlayWavStream out;
  ASSERT_TRUE(out.OpenStream("tone")) << out.LastError();
  // A quarter second of silence leads: when a stream starts on a running sink the server re-renders
  // a few milliseconds its monitor has already delivered, and those never reach the recording.
  const Pcm& tone = TestTone();
  Pcm played(44100 / 4 * 2, 0);
  played.insert(played.end(), tone.begin(), tone.end());
  // Odd sizes: the stream fills whole 16384-byte buffers itself; the short last one plays too.
  const auto* bytes = reinterpret_cast<const uint8_t*>(played.data());
  const uint32_t total = uint32_t(played.size() * 2);
  for (uint32_t done = 0; done < total;) {
    const uint32_t n = std::min<uint32_t>(12000, total - done);
    ASSERT_EQ(out.Write(bytes + done, n), long(n));
    done += n;
  }
  EXPECT_TRUE(out.CloseStream());
  EXPECT_GE(out.GetCurrentTime(), 650);  // most of the 750 ms have been played by now
  monitor.Stop();

  const Pcm recorded = ReadRawPcm(dir / "monitor.raw");
  const long at = FindFrames(recorded, Pcm(tone.begin(), tone.begin() + 2000));
  ASSERT_GE(at, 0) << "the tone's start is not in the recording (" << recorded.size() / 2 << " frames)";
  ASSERT_LE(size_t(at) * 2 + tone.size(), recorded.size()) << "the end of the tone was not played";
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), recorded.begin() + at * 2));
}

TEST(SoundIo, RecordingReadsWhatTheServerPlays) {
  PulseTestServer server;
  REQUIRE_SOUND_SERVER(server);
  ScopedTempDir dir;
  const Pcm tone = SineWave(44100, 441, 9000);
  WriteWav(dir / "tone.wav", tone, 44100, 2);

  std::vector<plym::SoundDevice> devices;
  std::string error;
  ASSERT_TRUE(plym::ListRecordingDevices(devices, error)) << error;
  ASSERT_EQ(devices.size(), 2u);  // the default input, then the sink's monitor
  EXPECT_EQ(devices[0].name, "");
  EXPECT_EQ(devices[1].name, PulseTestServer::kMonitorName);
  EXPECT_TRUE(devices[1].monitor);

  RecordWavStream in;
  in.SetDevice(1);
  ASSERT_TRUE(in.OpenStream("")) << in.LastError();
  ASSERT_TRUE(in.Start());
  BackgroundProgram player({"paplay", dir / "tone.wav"}, "/dev/null");
  ASSERT_TRUE(player.Started());
  Pcm recorded;
  std::vector<uint8_t> buffer(RecordWavStream::kBufferBytes);
  int loudest = 0;
  // Two seconds of capture hold the whole second of tone whatever the start-up delay of paplay.
  while (recorded.size() < 44100u * 2 * 2) {
    const long n = in.Read(buffer.data(), uint32_t(buffer.size()));
    ASSERT_EQ(n, long(buffer.size())) << in.LastError();
    const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
    recorded.insert(recorded.end(), s, s + n / 2);
    loudest = std::max({loudest, in.LastLevels()[0], in.LastLevels()[1]});
  }
  EXPECT_EQ(player.Wait(5000), 0);
  EXPECT_TRUE(in.CloseStream());
  EXPECT_EQ(in.OverrunBytes(), 0u);

  // The server may start the tone a little before the first frame it delivers; the tone repeats
  // every 100 frames, so half a second of it is found from any of its periods.
  const long at = FindFrames(recorded, Pcm(tone.begin(), tone.begin() + 4000));
  ASSERT_GE(at, 0) << "the tone is not in the recording";
  ASSERT_LE(size_t(at) * 2 + tone.size() / 2, recorded.size());
  EXPECT_TRUE(std::equal(tone.begin(), tone.begin() + long(tone.size() / 2), recorded.begin() + at * 2));
  EXPECT_GE(loudest, 8990);
  EXPECT_LE(loudest, 9000);
  EXPECT_EQ(in.m_nPeak, loudest);
}

TEST(SoundIo, PauseHoldsTheWriterAndFlushReleasesIt) {
  PulseTestServer server;
  REQUIRE_SOUND_SERVER(server);
  CPlayWavStream out;
  ASSERT_TRUE(out.OpenStream("")) << out.LastError();
  out.Pause();
  EXPECT_TRUE(out.IsPaused());
  // Writes go on until the eight queued buffers are full, then wait for the resume.
  const Pcm silence(CPlayWavStream::kBufferBytes / 2, 0);
  std::atomic<int> written{0};
  auto writer = std::async(std::launch::async, [&] {
    for (;;) {
      if (WriteAll(out, silence) <= 0) return written.load();
      ++written;
    }
  });
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  const int whilePaused = written;
  EXPECT_GE(whilePaused, CPlayWavStream::kBufferCount - 1);
  EXPECT_LE(whilePaused, CPlayWavStream::kBufferCount + 1);
  out.Resume();
  // Playing again: the queue drains and the writer moves on.
  for (int i = 0; i < 400 && written < whilePaused + 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(written, whilePaused + 3);
  out.Pause();
  out.Flush();  // an abort releases the waiting writer at once
  ASSERT_EQ(writer.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_LE(WriteAll(out, silence), 0);
  EXPECT_TRUE(out.CloseStream());
}

}  // namespace
