#include <gtest/gtest.h>

#include "pipeline/CheckOverwrite.h"
#include "pipeline/PipelineFixture.h"
#include "pipeline/RipJob.h"
#include "pipeline/TimeEstimator.h"

namespace {

TEST(CTimeEstimator, EstimatesFromThePercentageAfterTwoSeconds) {
  CTimeEstimator e;
  auto t0 = CTimeEstimator::Clock::now();
  e.Start(60000, t0);
  e.Update(10, t0 + std::chrono::seconds(2));  // not past 2 s yet: no estimate
  EXPECT_EQ(e.Elapsed(), 2);
  EXPECT_EQ(e.Total(), 0);
  EXPECT_EQ(e.Remaining(), 0);
  e.Update(25, t0 + std::chrono::seconds(5));
  EXPECT_EQ(e.Total(), 20);
  EXPECT_EQ(e.Remaining(), 15);
  EXPECT_DOUBLE_EQ(e.Speed(), 25.0 * 60000 / (5000.0 * 100));
  e.Update(25, t0 + std::chrono::seconds(8));  // same percentage: total kept, remaining follows
  EXPECT_EQ(e.Total(), 20);
  EXPECT_EQ(e.Remaining(), 12);
  e.Update(25, t0 + std::chrono::seconds(21));  // past the estimate: nothing left, never "00:-1"
  EXPECT_EQ(e.Remaining(), 0);
  EXPECT_EQ(CTimeEstimator::FormatMinSec(125), "02:05");
}

// What the progress dialogs say of times: a clock that grows to hours, and the time left only once
// it can be told.
TEST(ElapsedAndLeft, SaysTheTimeLeftOnceItCanBeTold) {
  EXPECT_EQ(ClockText(7), "0:07");
  EXPECT_EQ(ClockText(754), "12:34");
  EXPECT_EQ(ClockText(3723), "1:02:03");
  const struct {
    long elapsedMs;
    double fraction;
    const char* text;
  } cases[] = {
      {300, 0.5, "0:00 elapsed"},                       // too soon to tell
      {4000, 0.005, "0:04 elapsed"},                    // too little done to tell
      {4000, 0.25, "0:04 elapsed, about 0:12 left"},    // the 0:00 || 00:00 of old, at 25 %
      {12500, 0.72, "0:12 elapsed, about 0:05 left"},   // rounded up
      {90000, 1.0, "1:30 elapsed"},                     // done
  };
  for (const auto& c : cases) EXPECT_EQ(ElapsedAndLeft(c.elapsedMs, c.fraction), c.text) << c.elapsedMs;
}

TEST(ShortenForDisplay, KeepsTheHeadAfterTheFirstColonAndTheTail) {
  std::string tail60(60, 'x');
  EXPECT_EQ(ShortenForDisplay("short", 65, 60), "short");
  EXPECT_EQ(ShortenForDisplay("To file: /" + std::string(10, 'a') + tail60, 65, 60), "To file: / ... " + tail60);
  EXPECT_EQ(ShortenForDisplay("/no/colon/" + std::string(10, 'a') + tail60, 65, 60), "/n ... " + tail60);
  // Never half a character: the cut moves to the next whole one.
  const std::string accented = "/t" + std::string(20, 'a') + "\xC3\x89" + std::string(59, 'x');  // "É" then 59 x
  EXPECT_EQ(ShortenForDisplay(accented, 65, 60), "/t ... " + std::string(59, 'x'));
  EXPECT_EQ(ShortenForDisplay("a\xC3\x89" + std::string(70, 'y'), 65, 60), "a ... " + std::string(60, 'y'));
}

using RipJobDisplayTest = PipelineFixture;

TEST_F(RipJobDisplayTest, StepsSetTheTextsTheTimerShows) {
  CTrackTaskList tasks;
  CRipJob job(tasks);
  CTrackTask& t = job.Current();
  t.m_strFile = "/music/Band/07-Song.flac";
  t.m_nTrackNumber = 7;
  t.m_nStartSector = 0;
  t.m_nEndSector = 750;
  // The display shows what the worker publishes, never the task it is working on.
  job.Signals().peakValue = 16383;
  job.Signals().normFactor = 1.8;

  job.SetJobStep(CRipJob::kStepExtracting);
  job.Signals().percent = 40;
  job.Signals().jitterErrors = 2;
  job.Signals().jitterPosition = 60;
  job.Tick();
  RipDisplay d = job.Display();
  EXPECT_EQ(d.info1, "Extracting track 7  (file 1/0)");
  EXPECT_EQ(d.info2, "To file: 07-Song");
  EXPECT_EQ(d.bar1, 40);
  EXPECT_EQ(d.bar2, 60);
  EXPECT_EQ(d.bar2Text, "Jitter (errors: 2)");
  EXPECT_EQ(d.info3.substr(0, 20), "Time elapsed: 00:00 ");
  EXPECT_EQ(d.peakText, "Peak Value -6.02 dB =  49 %");

  struct Case {
    int step;
    const char* info1;
    const char* peak;
  } cases[] = {{CRipJob::kStepConverting, "Converting file to target format  (file 1/0)", "Normalizing factor is  1.8000 x"},
               {CRipJob::kStepNormalizing, "Normalizing track with factor of  1.80 (file 1/0)", ""},
               {CRipJob::kStepPeak, "Getting peak value (file 1/0)", "Peak Value -6.02 dB =  49 %"},
               {CRipJob::kStepIdle, "Processing (file 1/0)", ""}};
  for (auto& c : cases) {
    job.SetJobStep(c.step);
    job.Tick();
    d = job.Display();
    EXPECT_EQ(d.info1, c.info1);
    EXPECT_EQ(d.peakText, c.peak) << c.step;
    EXPECT_EQ(d.bar1, 0) << c.step;  // a new step starts at 0 percent
  }
  EXPECT_EQ(PeakDecibels(0), -96.0);
  EXPECT_EQ(PeakPercent(32767), 100);
}

}  // namespace
