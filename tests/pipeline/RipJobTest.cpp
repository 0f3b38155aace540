// The ripping job on generated disc images read through the real CD library (and its scriptable
// double for read errors and jitter); outputs are decoded by an independent decoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "demodisc/DiscImage.h"
#include "disc/CDInfo.h"
#include "core/UserInterface.h"
#include "disc/DreloLibrary.h"
#include "encoders/Encode.h"
#include "metadata/StatusReporter.h"
#include "pipeline/FileNaming.h"
#include "pipeline/Normalize.h"
#include "pipeline/PipelineFixture.h"
#include "pipeline/PowerControl.h"
#include "pipeline/RipJob.h"
#include "pipeline/RipStatusFile.h"
#include "pipeline/TaskBuilder.h"
#include "streams/AudioFile.h"
#include "support/LoopbackServer.h"

using namespace plym::image;
using plym::test::BinDir;
using plym::test::ReadFile;
using plym::test::RunProgram;

namespace {

// Raw 16-bit little-endian samples of any file, decoded by ffmpeg.
std::string Decode(const std::string& file) {
  // Raw bytes from ffmpeg's standard output, the same form as RenderTrack's bytes, so the two
  // compare byte for byte.
  return RunProgram({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-acodec", "pcm_s16le", "-"}).out;
}

// Rips go through the real CD library, reading a cue image that SetUp writes into the fixture's
// home.
class RipJobTest : public PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    if (!plym::test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    ASSERT_TRUE(lib.Load(BinDir() + "/Drelo.so")) << lib.Error();
    ASSERT_EQ(lib.Startup(home / "drelo.ini"), DR_OK);
    layout.title = "Album";
    layout.performer = "Band";
    // The middle track is the quiet one (0.25); the normalization test expects a factor above 1.5
    // from it.
    layout.tracks = {{150, TrackContent::Noise, 0.8, "First", ""},
                   {200, TrackContent::Music, 0.25, "Second", ""},
                   {120, TrackContent::Noise, 0.8, "Third", ""}};
    std::string error;
    ASSERT_TRUE(WriteCueImage(layout, home / "disc.cue", &error)) << error;
    Mount(home / "disc.cue");
  }
  void TearDown() override {
    lib.Shutdown();
    lib.Unload();
  }
  void Mount(const std::string& image) {
    int drive = lib.AddImageDrive(image, false);
    ASSERT_GE(drive, 0);
    ASSERT_EQ(lib.SelectDrive(drive), DR_OK);
    ASSERT_EQ(info.ReadToc(lib), DR_OK);
    info.CalculateDiscID();
    info.SetArtist("Band");
    info.SetTitle("Album");
    info.SetGenre("Rock");
    // Names from the layout go to the first three tracks only; any further track in the TOC gets
    // an empty name.
    for (int i = 0; i < info.GetNumTracks(); ++i) info.SetTrackName(i < 3 ? layout.tracks[size_t(i)].title : "", i);
  }
  // Builds the tasks and runs the job to its end.
  std::vector<TrackOutcome> Rip(const CdJobOptions& options, std::function<void(CRipJob&, int)> onRead = {}) {
    CRipJob job(tasks);
    job.SetLibrary(lib);
    // The tasks go into the list the job was built on, so the job sees them without another call.
    EXPECT_GT(BuildCdJobTasks(info, options, tasks), 0);
    CRipJob::Callbacks cb;
    if (onRead) cb.chunkRead = [&](int percent) { onRead(job, percent); };
    job.SetCallbacks(cb);
    job.Start();
    EXPECT_TRUE(job.WaitForFinished(std::chrono::minutes(2)));
    job.Close();
    return job.Outcomes();
  }
  // Output names are joined to the output directory by plain concatenation, so they are relative
  // to it.
  std::string Out(const std::string& name) { return Config().GetMP3OutputDir() + name; }

  CDreloLibrary lib;
  DiscLayout layout;
  CDInfo info;
  CTrackTaskList tasks;
};

// With "%1/%7-%4" the job writes into an artist folder as number-title, e.g. Band/03-Third.wav.
// Both playlist kinds are on.
TEST_F(RipJobTest, WavJobGivesTheImageSamplesNamesPlaylistsAndStatus) {
  Config().M3UPlayList = Config().PLSPlayList = 1;
  Config().FileFormatString = "%1/%7-%4";
  CdJobOptions options;
  options.compressed = false;
  options.tracks = {1, 3};
  auto outcomes = Rip(options);
  ASSERT_EQ(outcomes.size(), 2u);
  for (auto& o : outcomes) EXPECT_EQ(o.result, 0);
  EXPECT_EQ(outcomes[1].file, Out("Band/03-Third.wav"));

  auto image = [&](size_t i) {
    auto bytes = RenderTrack(layout, i);
    return std::string(bytes.begin(), bytes.end());
  };
  // Each WAV decodes to exactly the image's samples for its track; the unselected track 2 has no
  // file.
  EXPECT_EQ(Decode(Out("Band/01-First.wav")), image(0));
  EXPECT_EQ(Decode(Out("Band/03-Third.wav")), image(2));
  EXPECT_FALSE(plym::FileExists(Out("Band/02-Second.wav")));

  // The playlists list only the ripped tracks, in track order and relative to the output folder.
  EXPECT_EQ(ReadFile(Out("playlist.m3u")), "Band/01-First.wav\nBand/03-Third.wav\n");
  EXPECT_NE(ReadFile(Out("playlist.pls")).find("File2=Band/03-Third.wav"), std::string::npos);

  CRipStatusFile status;
  status.Open(info.GetDiscID());
  // Records are found by disc ID; track 2 was never asked for, so it has none.
  EXPECT_EQ(status.Query(1), CRipStatusFile::kCompleted);
  EXPECT_EQ(status.Query(2), CRipStatusFile::kNone);
  std::string text = status.Text(3);
  EXPECT_NE(text.find("Ripping track to a Compressed Audio file ("), std::string::npos) << text;
  EXPECT_NE(text.find("has been finished properly"), std::string::npos) << text;
}

TEST_F(RipJobTest, NormalizedCompressedJobGoesThroughATemporaryWav) {
  Config().EncoderType = 10;  // the WAV container encoder: takes chunks, on the fly by default
  Config().bNormTrack = 1;
  // RetainWavFile keeps the temporary WAV beside the output, under the name with _0 that the test
  // reads.
  Config().RetainWavFile = 1;
  CdJobOptions options;
  options.tracks = {2};
  auto outcomes = Rip(options);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_EQ(outcomes[0].result, 0);

  // The retained WAV holds the extracted samples; its peak gives the factor.
  std::string kept = Out("02-Second_0.wav");
  auto bytes = RenderTrack(layout, 1);
  ASSERT_EQ(Decode(kept), std::string(bytes.begin(), bytes.end()));
  CTrackTask probe;
  probe.m_strFile = kept;
  JobSignals signals;
  // The kept WAV's peak and the factor from default levels are computed apart from the job, giving
  // the expected scaling.
  ASSERT_EQ(GetMaxWaveValue(probe, signals), 0);
  double factor = NormalizationFactor(probe.m_nPeakValue, NormLevels{});
  EXPECT_GT(factor, 1.5);

  std::string out = Decode(Out("02-Second.wav"));
  ASSERT_EQ(out.size(), bytes.size());
  const int16_t* in = reinterpret_cast<const int16_t*>(bytes.data());
  const int16_t* got = reinterpret_cast<const int16_t*>(out.data());
  int peak = 0;
  for (size_t i = 0; i < out.size() / 2; ++i) peak = std::max(peak, std::abs(int(got[i])));
  // The encoder applies the factor while encoding (and rounds).
  EXPECT_NEAR(peak, probe.m_nPeakValue * factor, 1.0);
  EXPECT_NEAR(got[1000], in[1000] * factor, 1.0);
  EXPECT_TRUE(plym::IsDirectory(Config().GetTempDir()));
  // The temporary folder exists but holds no WAV of the track after the job.
  EXPECT_FALSE(plym::FileExists(Config().GetTempDir() + "02-Second.wav"));

  // Without normalization the same job runs on the fly: there is no WAV to keep.
  Config().bNormTrack = 0;
  // Overwriting lets the second run replace 02-Second.wav; without it, a non-interactive run keeps
  // the existing file.
  Config().OverwriteExisting = 1;
  ASSERT_EQ(Rip(options)[0].result, 0);
  // No _1 copy appears, so no temporary WAV was made on this run.
  EXPECT_FALSE(plym::FileExists(Out("02-Second_1.wav")));
  EXPECT_EQ(Decode(Out("02-Second.wav")), std::string(bytes.begin(), bytes.end()));
}

TEST_F(RipJobTest, RiffWavStepWrapsTheMpegOutput) {
  Config().EncoderType = 0;  // MP3 through lame_enc.so
  Config().OutputRiffWavaFile = 1;
  Config().M3UPlayList = 1;
  CdJobOptions options;
  options.tracks = {3};
  auto outcomes = Rip(options);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_EQ(outcomes[0].result, 0);
  EXPECT_EQ(outcomes[0].file, Out("03-Third.wav"));
  // The MP3 is replaced by its RIFF-WAV wrapping, which becomes both the outcome's file and the
  // playlist entry. ffprobe still finds mp3 inside.
  EXPECT_FALSE(plym::FileExists(Out("03-Third.mp3")));
  auto probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "default=nw=1",
                           Out("03-Third.wav")});
  EXPECT_EQ(probe.out, "codec_name=mp3\n");
  EXPECT_EQ(ReadFile(Out("playlist.m3u")), "03-Third.wav\n");
}

// Cancelling at 30 % of track 1 ends the whole job with one outcome, result 1. The partial WAV is
// removed and tracks 2 and 3 never start.
TEST_F(RipJobTest, CancelMidTrackLeavesNoPartialFileAndStartsNoOtherTrack) {
  CdJobOptions options;
  options.compressed = false;
  auto outcomes = Rip(options, [](CRipJob& job, int percent) {
    if (percent >= 30) job.RequestCancel();
  });
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, 1);
  for (const char* name : {"01-First.wav", "02-Second.wav", "03-Third.wav"}) EXPECT_FALSE(plym::FileExists(Out(name)));
  CRipStatusFile status;
  status.Open(info.GetDiscID());
  EXPECT_EQ(status.Query(1), CRipStatusFile::kAborted);
  EXPECT_NE(status.Text(1).find("Ripping/encoding has been aborted at"), std::string::npos);
}

// The user's files sit under the names the job computes, and a symbolic link to home/victim sits
// at the temporary WAV path. EncoderType 17 writes .flac here. After a cancel, none of the three
// may change.
TEST_F(RipJobTest, ACancelledOrFailedJobTouchesNoFileItDidNotCreate) {
  Config().EncoderType = 17;
  Config().bNormTrack = 1;  // through a WAV in the temporary folder
  Config().OverwriteExisting = 1;
  plym::CreateDirectories(Out(""));
  // The user's files under the names the job computes, and a link planted where the old job put
  // its temporary WAV.
  plym::test::WriteFile(Out("01-First.wav"), "the user's own WAV");
  plym::test::WriteFile(Out("01-First.flac"), "the user's own FLAC");
  plym::test::WriteFile(home / "victim", "not to be written");
  ASSERT_EQ(symlink((home / "victim").c_str(), (Config().GetTempDir() + "01-First.wav").c_str()), 0);
  CdJobOptions options;
  options.tracks = {1};
  auto outcomes = Rip(options, [](CRipJob& job, int percent) {
    if (percent >= 30) job.RequestCancel();
  });
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, 1);
  EXPECT_EQ(ReadFile(Out("01-First.wav")), "the user's own WAV");
  EXPECT_EQ(ReadFile(Out("01-First.flac")), "the user's own FLAC") << "replaced before the track was complete";
  EXPECT_EQ(ReadFile(home / "victim"), "not to be written");

  // Leftovers of a killed run in the output and temporary folders go with the next job; the
  // completed track replaces the old file (overwriting is on) and nothing else stays.
  plym::test::WriteFile(Out(".plym-part-00000000deadbeef.flac"), "half a track");
  plym::CreateDirectories(Config().GetTempDir() + "plym-job-x1y2z3");
  plym::test::WriteFile(Config().GetTempDir() + "plym-job-x1y2z3/01-First.wav", "half a WAV");
  outcomes = Rip(options);
  ASSERT_EQ(outcomes[0].result, 0) << outcomes[0].error;
  EXPECT_FALSE(plym::FileExists(Out(".plym-part-00000000deadbeef.flac")));
  EXPECT_FALSE(plym::FileExists(Config().GetTempDir() + "plym-job-x1y2z3"));
  auto bytes = RenderTrack(layout, 0);
  auto image = std::string(bytes.begin(), bytes.end());
  std::string decoded = Decode(Out("01-First.flac"));
  // The same length as the image but different samples shows the FLAC holds normalized audio.
  EXPECT_TRUE(decoded.size() == image.size() && decoded != image) << "normalized audio expected";
  // The completed FLAC job still leaves the user's WAV and the linked file as they were.
  EXPECT_EQ(ReadFile(Out("01-First.wav")), "the user's own WAV");
  EXPECT_EQ(ReadFile(home / "victim"), "not to be written");
}

TEST_F(RipJobTest, EveryTrackThatDoesNotCompleteSaysWhy) {
  CdJobOptions options;
  options.compressed = false;
  options.tracks = {1, 2};
  plym::CreateDirectories(Out(""));
  plym::test::WriteFile(Out("01-First.wav"), "old");
  auto outcomes = Rip(options);  // not interactive: the existing file is kept
  ASSERT_EQ(outcomes.size(), 2u);
  // Result 2 marks a skipped track; both the outcome error and the status text name the file.
  EXPECT_EQ(outcomes[0].result, 2);
  EXPECT_NE(outcomes[0].error.find("01-First.wav exists"), std::string::npos) << outcomes[0].error;
  EXPECT_EQ(outcomes[1].result, 0);
  CRipStatusFile status;
  status.Open(info.GetDiscID());
  EXPECT_NE(status.Text(1).find("01-First.wav exists"), std::string::npos) << status.Text(1);

  // An encoder the settings name but the program lacks is an error that stops the job (the task
  // builder refuses such a job; a task list made elsewhere can still carry one).
  CRipJob job(tasks);
  job.SetLibrary(lib);
  options.tracks = {2, 3};
  ASSERT_EQ(BuildCdJobTasks(info, options, tasks), 2);
  std::vector<CTrackTask> made{tasks.Get(0), tasks.Get(1)};
  tasks.Clear();
  for (CTrackTask& t : made) {
    t.m_nEncoderId = kLastEncoderId + 1;  // no such encoder
    t.m_bEncode = true;
    tasks.Add(t);
  }
  job.Start();
  ASSERT_TRUE(job.WaitForFinished(std::chrono::minutes(1)));
  job.Close();
  // The job stops at the first task with the unknown encoder: one outcome, result 1, and an error
  // naming the encoder id.
  ASSERT_EQ(job.Outcomes().size(), 1u);
  EXPECT_EQ(job.Outcomes()[0].result, 1);
  EXPECT_NE(job.Outcomes()[0].error.find("Encoder " + std::to_string(kLastEncoderId + 1)), std::string::npos)
      << job.Outcomes()[0].error;
}

TEST_F(RipJobTest, ExistingFilesFollowTheOverwriteAnswers) {
  CdJobOptions options;
  options.compressed = false;
  // The first full rip creates all three files. The second run then meets two existing files and
  // one missing.
  ASSERT_EQ(Rip(options).size(), 3u);
  plym::test::WriteFile(Out("01-First.wav"), "old");
  plym::test::WriteFile(Out("02-Second.wav"), "old");
  std::remove(Out("03-Third.wav").c_str());
  auto ui = std::make_shared<plym::NonInteractiveUserInterface>();
  // NoToAll skips every existing file (result 2) but still writes the missing one. The previous UI
  // is put back straight after the job.
  ui->overwriteAnswer = plym::OverwriteAnswer::NoToAll;
  auto previous = plym::SetUserInterface(ui);
  auto outcomes = Rip(options);
  plym::SetUserInterface(previous);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0].result, 2);  // skipped, the job goes on
  EXPECT_EQ(outcomes[1].result, 2);
  EXPECT_EQ(outcomes[2].result, 0);
  EXPECT_EQ(ReadFile(Out("01-First.wav")), "old");
}

// Counts power-off requests and reports success without acting on them.
struct CountingPower : IPowerControl {
  int calls = 0;
  bool PowerOff() override {
    ++calls;
    return true;
  }
};

// Both jobs report to one loopback server that reads until the connection closes. Auto shutdown
// and eject are on; the job cancelled at its first chunk must do neither, and the completed one
// must do both once.
TEST_F(RipJobTest, ReportsEventsAndEjectsAndPowersOffOnlyAfterACompletedJob) {
  plym::test::LoopbackServer server([](plym::test::LoopbackServer::Connection& c) { c.ReadUntilClose(); });
  Config().UseStatusServer = 1;
  Config().StatusServer = "127.0.0.1";
  Config().StatusServerPort = server.Port();
  Config().AutoShutDown = 1;
  Config().OverwriteExisting = 1;
  auto power = std::make_shared<CountingPower>();
  auto previous = SetPowerControl(power);
  ASSERT_TRUE(StatusReporter().Connect());

  CdJobOptions options;
  options.compressed = false;
  options.tracks = {1, 2};
  Config().EjectWhenFinished = 1;
  Rip(options, [](CRipJob& job, int) { job.RequestCancel(); });
  EXPECT_EQ(power->calls, 0);  // a cancelled job never powers off nor ejects
  int32_t state = -1;
  // IsMediaLoaded gives 0 while the disc is still in and nonzero after the eject.
  lib.IsMediaLoaded(state);
  EXPECT_EQ(state, 0);
  Rip(options);
  EXPECT_EQ(power->calls, 1);
  lib.IsMediaLoaded(state);
  EXPECT_NE(state, 0);  // ejected
  StatusReporter().Disconnect();
  SetPowerControl(previous);

  // Connect made one connection, and both jobs' events travel over it.
  ASSERT_TRUE(server.WaitForConnections(1));
  std::string wire = server.Transcripts()[0];
  size_t at = 0;
  // Each event is searched for from just past the previous match, which enforces their order. The
  // first four belong to the cancelled job. Then come the completed job's album, its two tracks
  // and its OK completion.
  for (const char* event : {"AlbumStart\r\n", "TrackStart\r\n", "TrackFinish\r\n",
                            "AlbumFinish\r\nCompletion: Aborted\r\n\r\n",
                            "AlbumStart\r\nArtist: Band\r\nAlbum: Album\r\nTracks: 3\r\n\r\n",
                            "TrackStart\r\nName: First\r\nNumber: 1\r\n\r\n", "TrackFinish\r\nJitterErrors: 0\r\n\r\n",
                            "TrackStart\r\nName: Second\r\nNumber: 2\r\n\r\n", "TrackFinish\r\n",
                            "AlbumFinish\r\nCompletion: OK\r\n\r\n"}) {
    size_t found = wire.find(event, at);
    ASSERT_NE(found, std::string::npos) << event << " after " << at << " in\n" << wire;
    at = found + 1;
  }
}

// The scriptable double lets read errors and jitter be placed on exact sectors.
class ScriptedRipTest : public PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    ASSERT_TRUE(lib.Load(BinDir() + "/DreloScript.so")) << lib.Error();
    ASSERT_EQ(lib.Startup(home / "drelo.ini"), DR_OK);
  }
  void TearDown() override {
    lib.Shutdown();
    lib.Unload();
  }
  CDreloLibrary lib;
};

// A track the disc cannot deliver fails: no partial file stays, its status record says why, and
// the job goes on with the next track.
TEST_F(ScriptedRipTest, ReadErrorFailsTheTrackAndTheJobGoesOn) {
  // Track 2 starts at 300 and the leadout is at 600. The read error and the jitter at 50 fall in
  // track 1, and the jitter at 330 falls in track 2.
  plym::test::WriteFile(home / "drive.txt",
                        "track 1 audio 0\ntrack 2 audio 300\nleadout 600\njitter 50\nreaderror 200\njitter 330\n");
  int drive = lib.AddImageDrive(home / "drive.txt", false);
  ASSERT_GE(drive, 0);
  ASSERT_EQ(lib.SelectDrive(drive), DR_OK);
  CDInfo info;
  ASSERT_EQ(info.ReadToc(lib), DR_OK);
  info.CalculateDiscID();

  CTrackTaskList tasks;
  CRipJob job(tasks);
  job.SetLibrary(lib);
  CdJobOptions options;
  options.compressed = false;
  options.tracks = {1, 2};
  ASSERT_EQ(BuildCdJobTasks(info, options, tasks), 2);
  job.Start();
  ASSERT_TRUE(job.WaitForFinished(std::chrono::minutes(1)));
  // Close returns true even though one track failed.
  EXPECT_TRUE(job.Close());
  const auto outcomes = job.Outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  // The failed track has no output file, and its error names the unreadable sectors.
  EXPECT_EQ(outcomes[0].result, kStepTrackFailed);
  EXPECT_TRUE(outcomes[0].file.empty());
  EXPECT_NE(outcomes[0].error.find("unrecoverable read error in sectors 182 to 207"), std::string::npos)
      << outcomes[0].error;
  EXPECT_FALSE(plym::FileExists(tasks.Get(0).m_strFile));
  EXPECT_EQ(outcomes[1].result, 0);
  // The jitter at 330 gives track 2 exactly one jitter error.
  EXPECT_EQ(outcomes[1].jitterErrors, 1);

  CAudioFile f;
  ASSERT_TRUE(f.OpenForRead(tasks.Get(1).m_strFile));
  // 300 sectors × 588 frames × 2 channels = 352800 samples.
  EXPECT_EQ(f.SamplesLeft(), 300 * 588 * 2);
  std::vector<int16_t> first(4);
  f.ReadSamples(first.data(), 8);
  // As the expected value shows, each sample holds its index from the disc start, truncated to 16
  // bits. 300 sectors × 1176 samples + 3 is the fourth sample of track 2.
  EXPECT_EQ(uint16_t(first[3]), uint16_t(300 * 1176 + 3));  // the double's ramp

  CRipStatusFile status;
  status.Open(info.GetDiscID());
  int jitter = 0;
  // Track 1 counts as kJitter although it failed, because of the jitter at 50; its text still
  // carries the read failure.
  EXPECT_EQ(status.Query(1, &jitter), CRipStatusFile::kJitter);  // its jitter line outranks the abort line
  EXPECT_NE(status.Text(1).find("Reading the disc failed: unrecoverable read error"), std::string::npos)
      << status.Text(1);
  EXPECT_EQ(status.Query(2, &jitter), CRipStatusFile::kJitter);
  EXPECT_EQ(jitter, 1);
  // The status column shows jitter as X followed by the count.
  EXPECT_EQ(CRipStatusFile::StatusColumnText(CRipStatusFile::kJitter, jitter), "X 1");
  std::string text = status.Text(2);
  EXPECT_NE(text.find("Jitter error detected (not corrected!)"), std::string::npos) << text;
  EXPECT_NE(text.find("has been finished properly"), std::string::npos) << text;
}

}  // namespace
