// The conversion job on several workers behaves like the one-at-a-time job: questions in list
// order, a failure stops the files after it, a cancel leaves nothing half-written.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cmath>
#include <mutex>

#include "core/UserInterface.h"
#include "encoders/Encode.h"
#include "pipeline/ConversionFiles.h"
#include "pipeline/ConversionJob.h"
#include "pipeline/PipelineFixture.h"
#include "streams/AudioFile.h"

using plym::test::ReadFile;
using plym::test::WriteFile;

namespace {

// Answers the overwrite questions from a script and records them.
class ScriptedUi : public plym::NonInteractiveUserInterface {
 public:
  // Answers are taken from the front of the list in the order the questions arrive. Once the list
  // is used up, every answer is No.
  explicit ScriptedUi(std::vector<plym::OverwriteAnswer> answers) : m_answers(std::move(answers)) {}
  plym::OverwriteAnswer AskOverwrite(const std::string& text) override {
    // Several workers may ask at the same time, so the question list, the answers and the messages
    // are all guarded by the one mutex.
    std::lock_guard lock(m_mutex);
    questions.push_back(text);
    if (m_answers.empty()) return plym::OverwriteAnswer::No;
    auto a = m_answers.front();
    m_answers.erase(m_answers.begin());
    return a;
  }
  void ShowMessage(const std::string& text, plym::MessageKind) override {
    std::lock_guard lock(m_mutex);
    messages.push_back(text);
  }
  std::vector<std::string> questions, messages;

 private:
  std::mutex m_mutex;
  std::vector<plym::OverwriteAnswer> m_answers;
};

class ConversionJobTest : public PipelineFixture {
 protected:
  void TearDown() override {
    // Only restores the interface when Script replaced it during the test.
    if (m_previous) plym::SetUserInterface(m_previous);
  }
  // Writes a stereo 44.1 kHz sine, both channels equal, at the given fraction of full scale. The
  // length passed to WriteSamples is in bytes: 20000 frames give 40000 samples and 80000 bytes.
  std::string Wav(const std::string& name, int frames, double amplitude = 0.5) {
    CAudioFile f;
    std::string path = home / name;
    EXPECT_TRUE(f.OpenForWrite(path, 44100, 2));
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
      pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = int16_t(amplitude * 32767 * std::sin(i * 0.05));
    EXPECT_TRUE(f.WriteSamples(pcm.data(), long(pcm.size() * 2)));
    return path;
  }
  std::shared_ptr<ScriptedUi> Script(std::vector<plym::OverwriteAnswer> answers) {
    auto ui = std::make_shared<ScriptedUi>(std::move(answers));
    auto previous = plym::SetUserInterface(ui);
    // Only the first interface replaced is kept, so TearDown restores the one that was there
    // before the test even if Script is called twice.
    if (!m_previous) m_previous = previous;
    return ui;
  }
  // Runs the files through a job to its end.
  std::vector<ConversionOutcome> Run(const std::vector<std::string>& files, const ConversionRequest& request,
                                     int workers, CConversionJob::Mode mode = CConversionJob::Mode::Encode) {
    // Each file is picked with home as its base folder and turned into tasks. The job runs on the
    // given number of workers and must finish within two minutes. Close returns true only after a
    // normal end, and the outcomes are read after it.
    CConversionJob job(mode, tasks);
    std::vector<PickedFile> picked;
    for (const std::string& f : files) picked.push_back({f, home.path()});
    BuildConversionTasks(picked, request, tasks);
    job.SetWorkers(workers);
    job.Start();
    EXPECT_TRUE(job.WaitForFinished(std::chrono::minutes(2)));
    EXPECT_TRUE(job.Close());
    return job.Outcomes();
  }
  ConversionRequest Flac() {
    ConversionRequest r;
    r.encoderId = ENCODER_FLAC_DLL;
    r.outputRoot = home / "out";
    return r;
  }
  // Names in the output folder (temporary outputs would show here).
  std::vector<std::string> OutputFolder() {
    std::vector<std::string> names;
    if (DIR* d = opendir((home / "out").c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::remove_if(names.begin(), names.end(), [](auto& n) { return n == "." || n == ".."; }), names.end());
    return names;
  }

  CTrackTaskList tasks;
  std::shared_ptr<plym::IUserInterface> m_previous;
};

TEST_F(ConversionJobTest, QuestionsComeInListOrderAndNoToAllHoldsForTheRest) {
  std::vector<std::string> files;
  plym::CreateDirectories(home / "out");
  for (int i = 0; i < 6; ++i) {
    // The lengths fall from 35000 to 20000 frames, so later files are shorter and may finish first
    // on four workers. The questions must still come in list order.
    files.push_back(Wav("f" + std::to_string(i) + ".wav", 20000 + 3000 * (5 - i)));
    // Every output already exists, so each file needs an overwrite question.
    WriteFile(home / ("out/f" + std::to_string(i) + ".flac"), "old");
  }
  // Yes for f0, No for f1, and NoToAll for f2, so f3 to f5 are skipped without a question.
  auto ui = Script({plym::OverwriteAnswer::Yes, plym::OverwriteAnswer::No, plym::OverwriteAnswer::NoToAll});
  auto outcomes = Run(files, Flac(), 4);
  ASSERT_EQ(ui->questions.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(ui->questions[size_t(i)].find("f" + std::to_string(i) + ".flac"), std::string::npos) << ui->questions[size_t(i)];
  ASSERT_EQ(outcomes.size(), 6u);
  std::vector<int> results;
  for (auto& o : outcomes) results.push_back(o.result);
  // 0 is the overwritten file and 2 a skipped one. Outcomes come back in task order whatever the
  // finishing order.
  EXPECT_EQ(results, std::vector<int>({0, 2, 2, 2, 2, 2}));
  for (size_t i = 0; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i].taskIndex, int(i));
  EXPECT_NE(ReadFile(home / "out/f0.flac"), "old");
  EXPECT_EQ(ReadFile(home / "out/f5.flac"), "old");
}

TEST_F(ConversionJobTest, AFailureStopsTheFilesAfterItAndKeepsThoseBefore) {
  std::vector<std::string> files = {Wav("a.wav", 30000), Wav("b.wav", 30000), home / "broken.wav",
                                    Wav("c.wav", 60000), Wav("d.wav", 60000)};
  // A RIFF header with nothing after it, so opening this input fails.
  WriteFile(home / "broken.wav", "RIFF nothing");
  auto ui = Script({});
  auto outcomes = Run(files, Flac(), 4);
  // Only three outcomes: the failure ends the list, and c.wav and d.wav report nothing and leave
  // no output.
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0].result, 0);
  EXPECT_EQ(outcomes[1].result, 0);
  EXPECT_EQ(outcomes[2].result, 1);
  EXPECT_EQ(OutputFolder(), std::vector<std::string>({"a.flac", "b.flac"}));
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].find("An error occurred while opening the input file."), std::string::npos);
}

TEST_F(ConversionJobTest, CancelLeavesNoPartialOutput) {
  std::vector<std::string> files;
  // Twenty seconds of audio each, so the job is still running while it is polled.
  for (int i = 0; i < 4; ++i) files.push_back(Wav("long" + std::to_string(i) + ".wav", 44100 * 20));
  ConversionRequest r = Flac();
  CConversionJob job(CConversionJob::Mode::Encode, tasks);
  std::vector<PickedFile> picked;
  for (const std::string& f : files) picked.push_back({f, home.path()});
  BuildConversionTasks(picked, r, tasks);
  job.SetWorkers(2);
  job.Start();
  // Tick refreshes the progress display. The loop stops once it passes 5 percent and fails the
  // test if the job ends before that.
  for (;;) {
    job.Tick();
    if (job.Display().percent > 5) break;
    ASSERT_FALSE(job.WaitForFinished(std::chrono::milliseconds(20))) << "finished before the cancel";
  }
  // Closing before the end cancels the job and returns false. No ".plym-part" temporary may
  // remain, and the inputs must stay.
  EXPECT_FALSE(job.Close());
  for (const std::string& name : OutputFolder()) EXPECT_EQ(name.find(".plym-part"), std::string::npos) << name;
  for (const std::string& f : files) EXPECT_TRUE(plym::FileExists(f));
}

TEST_F(ConversionJobTest, DecodingStopsAtNoToAllAndNormalizesQuietFiles) {
  // The first file peaks at a quarter of full scale, so normalizing has to raise it.
  std::vector<std::string> files = {Wav("quiet.wav", 20000, 0.25), Wav("b.wav", 20000), Wav("c.wav", 20000)};
  ConversionRequest r;
  r.encoderId = ENCODER_WAV_FIXED;
  r.outputRoot = home / "out";
  r.normalize = true;
  plym::CreateDirectories(home / "out");
  WriteFile(home / "out/b.wav", "old");
  WriteFile(home / "out/c.wav", "old");
  // NoToAll at the first question (b.wav) ends the run: only two outcomes, and c.wav keeps its old
  // content.
  auto ui = Script({plym::OverwriteAnswer::NoToAll});
  auto outcomes = Run(files, r, 3, CConversionJob::Mode::DecodeToWav);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].result, 0);
  EXPECT_EQ(outcomes[1].result, 2);
  EXPECT_EQ(ReadFile(home / "out/c.wav"), "old");
  // The quiet file was brought to 90 percent of full scale.
  CAudioFile in;
  ASSERT_TRUE(in.OpenForRead(home / "out/quiet.wav"));
  std::vector<int16_t> pcm(40000);
  ASSERT_EQ(in.ReadSamples(pcm.data(), 80000), 80000);
  int peak = 0;
  for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
  // 0.9 × 32768 is about 29491, and the check allows 200 either way.
  EXPECT_NEAR(peak, 0.9 * 32768, 200);
  // A peak of 16384 is about half of full scale, so the factor comes out near 1.8. A zero peak
  // gives 1.0, so silence is not scaled.
  EXPECT_NEAR(DecodeNormalizationFactor(16384, 90, 98, 90, 98), 90 / 49.99695 * 0.9999, 1e-4);
  EXPECT_EQ(DecodeNormalizationFactor(0, 90, 98, 90, 98), 1.0);
}

}  // namespace
