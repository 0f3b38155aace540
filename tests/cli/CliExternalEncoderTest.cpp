// plym-cli rip through external command-line encoders, set up with plym-cli config as a user
// would: real programs on the fly and in file mode, hostile titles, and Ctrl+C ending a program
// that never finishes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/Paths.h"
#include "demodisc/DiscImage.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

using namespace plym::image;
using plym::test::BinDir;
using plym::test::FilesBelow;
using plym::test::RunProgram;
using plym::test::RunResult;

class CliExternalEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plym::test::HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe missing";
    layout.title = "Album";
    layout.performer = "Band";
    layout.tracks = {{120, TrackContent::Music, 0.5, "One", ""}, {150, TrackContent::Music, 0.5, "Two", ""}};
    std::string error;
    ASSERT_TRUE(WriteCueImage(layout, home / "disc.cue", &error)) << error;
    plym::CreateDirectories(home / "tmp");
    Cli({"config", "set", "General", "TempDir", home / "tmp"});
  }
  std::vector<std::string> Args(std::vector<std::string> args) {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "disc.cue"});
    return args;
  }
  RunResult Cli(const std::vector<std::string>& args) { return RunProgram(Args(args)); }
  void Configure(int id, const std::vector<std::pair<std::string, std::string>>& settings) {
    char section[32];
    snprintf(section, sizeof section, "EncoderSetting_%02d", id);
    for (const auto& [key, value] : settings) ASSERT_EQ(Cli({"config", "set", section, key, value}).exitCode, 0);
  }
  std::string Out(const std::string& name) { return home / ("my music/" + name); }
  std::string Probe(const std::string& file) {
    return RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels:format_tags", "-of",
                       "default=nw=1", file})
        .out;
  }

  plym::test::ScopedTempDir home;
  DiscLayout layout;
};

TEST_F(CliExternalEncoderTest, RealProgramsRipOnTheFlyAndThroughAWavFile) {
  if (!plym::test::HaveProgram("lame") || !plym::test::HaveProgram("mpcenc")) GTEST_SKIP() << "lame/mpcenc missing";
  // lame on the fly, raw samples through the pipe; the ID3 tags come from the rip.
  Configure(1, {{"strUser1", "lame"},
                {"strUser2", "--quiet -r -s 44.1 --signed --little-endian -b %4 %1 %2"},
                {"bOnTheFlyEncoding", "1"}});
  RunResult r = Cli({"rip", "--encoder", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string probe = Probe(Out("01-One.mp3"));
  EXPECT_NE(probe.find("codec_name=mp3"), std::string::npos) << probe;
  EXPECT_NE(probe.find("TAG:title=One"), std::string::npos) << probe;
  EXPECT_NE(probe.find("TAG:artist=Band"), std::string::npos) << probe;

  // mpcenc, the Musepack preset's default program, in file mode: the rip writes a WAV first.
  r = Cli({"rip", "--encoder", "14", "--tracks", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  probe = Probe(Out("02-Two.mpc"));
  EXPECT_NE(probe.find("codec_name=musepack8"), std::string::npos) << probe;
  EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
  // Each rip also wrote its log; the second one beside the first.
  EXPECT_EQ(FilesBelow(home / "my music"), (std::vector<std::string>{"01-One.mp3", "02-Two.mp3", "02-Two.mpc",
                                                                     "Band - Album (1).log", "Band - Album.log"}));
  EXPECT_TRUE(FilesBelow(home / "tmp").empty());
}

TEST_F(CliExternalEncoderTest, AFailingProgramFailsTheTrackWithItsLastLines) {
  // In file mode the track's audio is read completely into a WAV before the program fails: the
  // status record must still not call the track completed.
  for (const char* onTheFly : {"0", "1"}) {
    SCOPED_TRACE(std::string("on the fly ") + onTheFly);
    Configure(1, {{"strUser1", BinDir() + "/test_argv_recorder"},
                  {"strUser2", "%2 --mode=fail"},
                  {"bOnTheFlyEncoding", onTheFly}});
    RunResult r = Cli({"rip", "--encoder", "1", "--tracks", "1"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("exit status 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("error: cannot encode this input"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Track 01: failed   status A "), std::string::npos) << r.out;
    // The status record keeps why.
    const std::string status = Cli({"status"}).out;
    EXPECT_NE(status.find("01  A\n"), std::string::npos) << status;
    EXPECT_NE(status.find("error: cannot encode this input"), std::string::npos) << status;
    EXPECT_TRUE(FilesBelow(home / "my music").empty());
    EXPECT_TRUE(FilesBelow(home / "tmp").empty());
  }
}

TEST_F(CliExternalEncoderTest, CtrlCEndsAProgramThatNeverFinishesAndLeavesNoFile) {
  for (const char* onTheFly : {"1", "0"}) {
    SCOPED_TRACE(std::string("on the fly ") + onTheFly);
    const std::string pidFile = home / (std::string("pids") + onTheFly);
    Configure(1, {{"strUser1", BinDir() + "/test_argv_recorder"},
                  {"strUser2", "%2 --mode=hang --pidfile=" + pidFile},
                  {"bOnTheFlyEncoding", onTheFly}});
    std::vector<std::string> args = Args({"rip", "--encoder", "1"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t cli = -1;
    ASSERT_EQ(posix_spawn(&cli, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The program and the child it starts ignore SIGTERM and never read.
    auto pids = [&] {
      std::vector<pid_t> found;
      std::ifstream in(pidFile);
      for (pid_t p; in >> p;) found.push_back(p);
      return found;
    };
    while (pids().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = std::chrono::steady_clock::now();
    kill(cli, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(cli, &status, 0), cli);
    RecordProperty(std::string("cancel_ms_on_the_fly_") + onTheFly,
                   int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                           .count()));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    for (pid_t p : pids()) EXPECT_TRUE(plym::test::ProcessGone(p)) << p;
    EXPECT_TRUE(FilesBelow(home / "my music").empty());
    EXPECT_TRUE(FilesBelow(home / "tmp").empty());
  }
}

}  // namespace
