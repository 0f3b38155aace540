// Rips that are killed or run side by side: what is left on disk is either complete under its final
// name or a temporary file the next run removes, and two rips never share an intermediate file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/Paths.h"
#include "demodisc/DiscImage.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

using plym::test::BinDir;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;


pid_t Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The scriptable CD library for the run of this test.
class ScriptDrive {
 public:
  ScriptDrive() { setenv("PLYM_DRELO", (BinDir() + "/DreloScript.so").c_str(), 1); }
  ~ScriptDrive() { unsetenv("PLYM_DRELO"); }
};

TEST(CliRipFiles, AKilledRipLeavesNothingUnderAFinalNameAndTheNextRunCleansUp) {
  ScopedTempDir home;
  ScriptDrive script;
  // Track 1 is long enough (about 13 minutes of generated audio) to be killed while MP3 encoding.
  plym::test::WriteFile(home / "drive.txt", "track 1 audio 0\ntrack 2 audio 60000\nleadout 60075\n");
  const std::string out = home / "out";
  auto cli = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "drive.txt"});
    return args;
  };
  pid_t pid = Spawn(cli({"rip", "--encoder", "0", "--output", out, "--tracks", "1"}));
  ASSERT_GT(pid, 0);
  // Wait until the track's temporary output holds some audio, then kill the rip.
  std::string part;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       part.empty() && std::chrono::steady_clock::now() < until;) {
    for (const std::string& name : plym::test::ListDirectory(out)) {
      struct stat st {};
      if (name.rfind(".plym-part-", 0) == 0 && stat((out + "/" + name).c_str(), &st) == 0 && st.st_size > 100000)
        part = name;
    }
    if (part.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  Wait(pid);
  ASSERT_FALSE(part.empty()) << "the rip never wrote its temporary output";
  EXPECT_EQ(plym::test::ListDirectory(out), std::vector<std::string>{part}) << "a file under a final name after the kill";

  // The next rip into that folder removes the leftover and completes its own track.
  RunResult r = RunProgram(cli({"rip", "--encoder", "0", "--output", out, "--tracks", "2"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  auto names = plym::test::ListDirectory(out);  // sorted: the track, then the rip's log
  ASSERT_EQ(names.size(), 2u) << r.out;
  EXPECT_EQ(names[0].substr(0, 3), "02-");
  EXPECT_EQ(names[1].substr(names[1].size() - 4), ".log");
}

// A rip killed while its track goes through a WAV in the temporary folder leaves its job folder
// there; the next job of any program directory removes it, even one that needs no folder itself.
TEST(CliRipFiles, AKilledRipsJobFolderIsRemovedByTheNextJobOfAnyProgramDirectory) {
  ScopedTempDir work;
  ScriptDrive script;
  const std::string tmp = work / "tmp";
  plym::CreateDirectories(tmp);
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous ? previous : "";
  setenv("TMPDIR", tmp.c_str(), 1);  // the default temporary folder of both program directories
  plym::test::WriteFile(work / "drive.txt", "track 1 audio 0\ntrack 2 audio 60000\nleadout 60075\n");
  auto cli = [&](const std::string& home, std::vector<std::string> args) {
    plym::CreateDirectories(work / home);
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", work / home, "--drive", work / "drive.txt"});
    return args;
  };
  // Normalizing extracts the track into the job's folder first.
  pid_t pid = Spawn(cli("a", {"rip", "--wav", "--normalize", "--output", work / "a/out", "--tracks", "1"}));
  ASSERT_GT(pid, 0);
  std::string folder;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       folder.empty() && std::chrono::steady_clock::now() < until;) {
    for (const std::string& name : plym::test::ListDirectory(tmp))
      for (const std::string& file : plym::test::ListDirectory(tmp + "/" + name)) {
        struct stat st {};
        if (name.rfind("plym-job-", 0) == 0 && stat((tmp + "/" + name + "/" + file).c_str(), &st) == 0 &&
            st.st_size > 1000000)
          folder = name;
      }
    if (folder.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  Wait(pid);
  ASSERT_FALSE(folder.empty()) << "the rip never filled its job folder";
  EXPECT_EQ(plym::test::ListDirectory(tmp), std::vector<std::string>{folder});

  // Another program directory, a track encoded while it is read: no job folder of its own.
  RunResult r = RunProgram(cli("b", {"rip", "--wav", "--output", work / "b/out", "--tracks", "2"}));
  if (previous) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(plym::test::ListDirectory(tmp).empty()) << "the killed rip's job folder is still there";
}

TEST(CliRipFiles, TwoRipsAtOnceShareTheTemporaryFolderWithoutColliding) {
  if (!plym::test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  ScopedTempDir work;
  using namespace plym::image;
  DiscLayout layout;
  layout.title = "Album";
  layout.performer = "Band";
  layout.tracks = {{300, TrackContent::Music, 0.3, "One", ""}, {200, TrackContent::Noise, 0.3, "Two", ""}};
  std::string error;
  ASSERT_TRUE(WriteCueImage(layout, work / "disc.cue", &error)) << error;
  // Two programs (two homes), one temporary folder, the same track names: normalizing sends each
  // track through a WAV there first.
  std::vector<pid_t> pids;
  for (const char* name : {"a", "b"}) {
    std::string home = work / name;
    plym::CreateDirectories(home);
    ASSERT_EQ(RunProgram({BinDir() + "/plym-cli", "--home", home, "config", "set", "General", "TempDir", work / "tmp"})
                  .exitCode,
              0);
    pids.push_back(Spawn({BinDir() + "/plym-cli", "--home", home, "--drive", work / "disc.cue", "rip", "--encoder",
                          "17", "--normalize", "--output", home + "/out"}));
  }
  for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);
  auto decode = [](const std::string& file) {
    return RunProgram({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-acodec", "pcm_s16le", "-"}).out;
  };
  for (const char* name : {"a", "b"})
    for (size_t i = 0; i < 2; ++i) {
      std::string file = work / (std::string(name) + "/out/0" + std::to_string(i + 1) + "-" + layout.tracks[i].title + ".flac");
      EXPECT_EQ(decode(file).size(), RenderTrack(layout, i).size()) << file;
    }
  EXPECT_TRUE(plym::test::ListDirectory(work / "tmp").empty());
}

}  // namespace

namespace {

// A disc pulled out in the middle of a track: that track (and every one after it) fails with the
// reason, in the summary and in its status record, whichever way its audio travels; nothing of the
// cut audio is left under a final name.
TEST(CliRipFiles, ADiscPulledOutMidTrackFailsTheTrack) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"WAV", {"--wav"}},
      {"encoded on the fly", {"--encoder", "17"}},
      {"through a temporary WAV", {"--encoder", "17", "--normalize"}},
  };
  ScriptDrive script;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir home;
    plym::test::WriteFile(home / "drive.txt", "track 1 audio 0\ntrack 2 audio 300\nleadout 600\npullout 150\n");
    std::vector<std::string> args = {BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "drive.txt",
                                     "rip", "--format", "t%7", "--output", home / "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = RunProgram(args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Track 01: failed   status A "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Track 02: failed"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("track 01 failed: Reading the disc failed: the drive has no disc"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("0 of 2 track(s) written"), std::string::npos) << r.out;
    EXPECT_TRUE(plym::test::ListDirectory(home / "out").empty());
  }
}

}  // namespace
