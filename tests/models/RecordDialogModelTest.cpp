// The recording dialog's model: its first values, lists, buttons, file names with sequence numbers,
// and the settings it keeps; recordings run against a private sound server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/Config.h"
#include "core/Paths.h"
#include "encoders/Encode.h"
#include "models/RecordDialogModel.h"
#include "support/PulseTestServer.h"

using namespace plym::test;

namespace {

class RecordDialogModelTest : public ::testing::Test {
 protected:
  // Each test runs inside a temporary home with these settings. The dialog's first values come
  // from them: the output folder, the FLAC encoder, sequence numbers on and device 0.
  void SetUp() override {
    Config().RecOutputDir = home / "rec";
    Config().RecordEncoderType = ENCODER_FLAC_DLL;
    Config().RecordAddSeqNr = 1;
    Config().RecordingDevice = 0;
  }
  ScopedAppHome home;
};

TEST_F(RecordDialogModelTest, OpensWithTheDefaultsAndTheSettings) {
  CRecordDialogModel m;
  EXPECT_EQ(CRecordDialogModel::SampleRateTexts(),
            (std::vector<std::string>{"8000", "11025", "16000", "22050", "24000", "32000", "44100", "48000"}));
  // The default rate index points at 44100 in this list.
  EXPECT_EQ(CRecordDialogModel::SampleRateTexts()[size_t(m.m_nSampleRateIndex)], "44100");
  EXPECT_EQ(m.m_nStereo, 1);
  EXPECT_EQ(m.m_nRecordMode, 0);
  EXPECT_FALSE(m.SecondsEnabled());
  EXPECT_EQ(m.m_nSeconds, 60);
  EXPECT_EQ(m.m_strFileName, "Record");
  EXPECT_EQ(m.m_nSeqNr, 0);
  EXPECT_TRUE(m.m_bAddSeqNr);
  EXPECT_EQ(m.m_strOutputDir, home / "rec/");
  EXPECT_EQ(m.EncoderIdAt(m.m_nEncoderType), ENCODER_FLAC_DLL);
  EXPECT_EQ(m.EncoderIdAt(0), ENCODER_WAV_FIXED);
  // With sequence numbers on, the file name is the base name, a dash and m_nSeqNr, followed by the
  // encoder's extension.
  EXPECT_EQ(m.NextOutputFile(), home / "rec/Record-0.flac");
  EXPECT_TRUE(m.CanRecord());
  EXPECT_FALSE(m.CanPause());
  EXPECT_FALSE(m.CanStop());
  EXPECT_EQ(m.OnTimer().status, "Idle");

  // A name holding a folder separator stays one file in the chosen folder.
  m.m_strFileName = "../x";
  m.m_bAddSeqNr = false;
  // The separator becomes an underscore, so ../x turns into .._x.flac inside the output folder.
  EXPECT_EQ(m.NextOutputFile(), home / "rec/.._x.flac");
}

TEST_F(RecordDialogModelTest, TwoRecordingsGetSequenceNumbersAndClosingKeepsTheChoices) {
  PulseTestServer server;
  if (!server.Running()) GTEST_SKIP() << "no private sound server: " << server.Problem();
  CRecordDialogModel m;
  ASSERT_TRUE(m.LoadDevices());
  ASSERT_EQ(m.DeviceNames().size(), 2u);
  m.m_nDevice = 1;  // the null sink's monitor
  // Mode 1 with m_nSeconds at 1 makes each take end by itself after one second. The tick loop
  // waits for that for up to 500 × 20 ms.
  m.m_nRecordMode = 1;
  m.m_nSeconds = 1;
  for (int take = 0; take < 2; ++take) {
    ASSERT_TRUE(m.Record()) << m.Message();
    EXPECT_FALSE(m.CanRecord());
    EXPECT_TRUE(m.CanStop());
    CRecordDialogModel::Tick tick;
    for (int i = 0; i < 500 && !tick.ended; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      tick = m.OnTimer();
    }
    ASSERT_TRUE(tick.ended);
    EXPECT_EQ(tick.problem, "");
    EXPECT_EQ(tick.status, "Idle");
  }
  EXPECT_TRUE(plym::FileExists(home / "rec/Record-0.flac"));
  EXPECT_TRUE(plym::FileExists(home / "rec/Record-1.flac"));
  // Each finished take advances the sequence number, so two takes leave it at 2.
  EXPECT_EQ(m.m_nSeqNr, 2);

  // An existing file is not replaced without asking.
  m.m_nSeqNr = 1;
  // Going back to 1 points at Record-1.flac, which already exists. Record refuses, and
  // OutputExists reports why.
  EXPECT_FALSE(m.Record());
  EXPECT_TRUE(m.OutputExists());

  m.m_nEncoderType = 0;
  m.m_bAddSeqNr = false;
  // Close writes the choices back to the settings: device 1, sequence numbers off, and encoder
  // index 0 stored as its id ENCODER_WAV_FIXED.
  m.Close();
  EXPECT_EQ(Config().RecordingDevice, 1);
  EXPECT_EQ(Config().RecordAddSeqNr, 0);
  EXPECT_EQ(Config().RecordEncoderType, ENCODER_WAV_FIXED);
}

}  // namespace
