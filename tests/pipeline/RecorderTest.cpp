// Recording from a private sound server's null-sink monitor into real encoders: another client
// (paplay) plays a tone into the sink, and the file we write is decoded by the flac program and
// compared with the tone.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "encoders/Encode.h"
#include "pipeline/PipelineFixture.h"
#include "pipeline/Recorder.h"
#include "support/PulseTestServer.h"

using namespace plym::test;

namespace {

class RecorderTest : public PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    if (!server.Running()) GTEST_SKIP() << "no private sound server: " << server.Problem();
    WriteWav(tmp / "tone.wav", tone, 44100, 2);
  }

  // A recording of the sink's monitor into `dir`.
  RecordingRequest Request(int encoderId, int seconds) const {
    RecordingRequest r;
    r.deviceName = PulseTestServer::kMonitorName;
    r.encoderId = encoderId;
    r.outputDir = tmp / "rec/";
    r.baseName = "Record";
    r.limitSeconds = seconds;
    return r;
  }

  static bool WaitUntil(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  // The samples of a FLAC file, decoded by the flac program.
  Pcm DecodeFlac(const std::string& file) {
    const RunResult r = RunProgram({"flac", "-d", "-s", "-f", "--force-raw-format", "--endian=little",
                                    "--sign=signed", "-o", tmp / "decoded.raw", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadRawPcm(tmp / "decoded.raw");
  }

  PulseTestServer server;
  ScopedTempDir tmp;
  const Pcm tone = SineWave(44100 * 6, 441, 9000);
};

TEST_F(RecorderTest, RecordsExactlyTheLimitIntoFlacHoldingThePlayedTone) {
  BackgroundProgram player({"paplay", tmp / "tone.wav"}, "/dev/null");
  CRecorder recorder;
  ASSERT_TRUE(recorder.Start(Request(ENCODER_FLAC_DLL, 3))) << recorder.Message();
  EXPECT_TRUE(recorder.IsRecording());
  ASSERT_TRUE(WaitUntil([&] { return !recorder.IsRecording(); }, 20));
  EXPECT_EQ(recorder.Result(), 0) << recorder.Message();
  EXPECT_TRUE(recorder.TakeFinished());
  EXPECT_FALSE(recorder.TakeFinished());
  EXPECT_EQ(recorder.Seconds(), 3);
  EXPECT_EQ(recorder.GetStatus(), CRecorder::kIdle);
  const std::string file = tmp / "rec/Record.flac";
  EXPECT_EQ(recorder.OutputFile(), file);

  const Pcm decoded = DecodeFlac(file);
  EXPECT_EQ(decoded.size(), 3u * 44100 * 2);  // exactly the three seconds asked for
  // The tone (period 100 frames) fills the recording after paplay's start-up: a second of it is
  // there sample for sample.
  const long at = FindFrames(decoded, Pcm(tone.begin(), tone.begin() + 2000));
  ASSERT_GE(at, 0) << "the tone is not in the recording";
  ASSERT_LE(size_t(at) * 2 + 88200, decoded.size());
  EXPECT_TRUE(std::equal(tone.begin(), tone.begin() + 88200, decoded.begin() + at * 2));
}

TEST_F(RecorderTest, PauseHoldsTheCounterAndTheSameFileGoesOn) {
  CRecorder recorder;
  ASSERT_TRUE(recorder.Start(Request(ENCODER_WAV_FIXED, 0))) << recorder.Message();
  ASSERT_TRUE(WaitUntil([&] { return recorder.Seconds() >= 1; }, 10));
  recorder.TogglePause();
  EXPECT_EQ(recorder.GetStatus(), CRecorder::kPaused);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int paused = recorder.Seconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(recorder.Seconds(), paused);
  recorder.TogglePause();
  EXPECT_EQ(recorder.GetStatus(), CRecorder::kRecording);
  ASSERT_TRUE(WaitUntil([&] { return recorder.Seconds() >= paused + 1; }, 10));
  recorder.Stop();
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_EQ(recorder.Result(), 0) << recorder.Message();

  // The file holds exactly what was recorded, in a WAV header that says so.
  const RunResult info = RunProgram({"soxi", "-s", tmp / "rec/Record.wav"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(std::stol(info.out), long(recorder.RecordedSeconds() * 44100 + 0.5));
  EXPECT_GE(recorder.RecordedSeconds(), paused + 1);
}

TEST_F(RecorderTest, RefusesToOverwriteAndReportsAMissingServer) {
  CRecorder recorder;
  plym::CreateDirectories(tmp / "rec");
  WriteFile(tmp / "rec/Record.wav", "mine");
  EXPECT_FALSE(recorder.Start(Request(ENCODER_WAV_FIXED, 1)));
  EXPECT_NE(recorder.Message().find("exists"), std::string::npos) << recorder.Message();
  EXPECT_EQ(ReadFile(tmp / "rec/Record.wav"), "mine");

  ScopedNoSoundServer none;
  RecordingRequest r = Request(ENCODER_FLAC_DLL, 1);
  ASSERT_TRUE(recorder.Start(r));
  ASSERT_TRUE(WaitUntil([&] { return !recorder.IsRecording(); }, 2));
  EXPECT_EQ(recorder.Result(), 1);
  EXPECT_NE(recorder.Message().find("No sound server"), std::string::npos) << recorder.Message();
  EXPECT_FALSE(plym::FileExists(tmp / "rec/Record.flac"));  // no empty file left behind
}

TEST_F(RecorderTest, ALowDiskEndsTheRecordingWithAValidFile) {
  CRecorder recorder;
  int checks = 0;
  recorder.freeSpace = [&](const std::string&) { return ++checks < 2 ? uint64_t(1) << 30 : 1024; };
  ASSERT_TRUE(recorder.Start(Request(ENCODER_FLAC_DLL, 0))) << recorder.Message();
  ASSERT_TRUE(WaitUntil([&] { return !recorder.IsRecording(); }, 10));
  EXPECT_NE(recorder.Result(), 0);
  EXPECT_NE(recorder.Message().find("almost full"), std::string::npos) << recorder.Message();
  const RunResult test = RunProgram({"flac", "-t", "-s", tmp / "rec/Record.flac"});
  EXPECT_EQ(test.exitCode, 0) << test.err;
  EXPECT_GE(recorder.RecordedSeconds(), 1.0);
}

// A write that fails (here a file-size limit; a quota or a full disk alike) ends the recording; the
// file keeps what was written and the user is told.
TEST_F(RecorderTest, AFailedWriteEndsTheRecordingAndSaysSo) {
  // Noise, so that even the lossless compressor writes enough to reach the limit soon.
  Pcm noise(44100 * 2 * 8);
  uint32_t seed = 1;
  for (int16_t& v : noise) v = int16_t((seed = seed * 1664525 + 1013904223) >> 16);
  WriteWav(tmp / "noise.wav", noise, 44100, 2);
  for (int id : {int(ENCODER_WAV_FIXED), int(ENCODER_FLAC_DLL)}) {
    SCOPED_TRACE(id);
    BackgroundProgram player({"paplay", tmp / "noise.wav"}, "/dev/null");
    CRecorder recorder;
    RecordingRequest r = Request(id, 0);
    r.overwrite = true;
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = 200 * 1024;
    setrlimit(RLIMIT_FSIZE, &limited);
    ASSERT_TRUE(recorder.Start(r)) << recorder.Message();
    const bool ended = WaitUntil([&] { return !recorder.IsRecording(); }, 10);
    recorder.Stop();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);
    EXPECT_NE(recorder.Result(), 0);
    EXPECT_NE(recorder.Message().find("failed"), std::string::npos) << recorder.Message();
    const std::string file = recorder.OutputFile();
    const RunResult check = id == ENCODER_FLAC_DLL ? RunProgram({"flac", "-t", "-s", file})
                                                   : RunProgram({"soxi", "-s", file});
    EXPECT_EQ(check.exitCode, 0) << check.err;
  }
}

}  // namespace
