// plym-cli rip --jobs N: tracks read ahead and encoded on several workers give the files, playlists,
// status records, summaries and failure points of the rip that encodes one track at a time; a
// cancel leaves neither a job WAV nor a partial output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "core/Paths.h"
#include "demodisc/DiscImage.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

using namespace plym::image;
using plym::test::BinDir;
using plym::test::FilesBelow;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The summary lines of a run ("Track nn: ..." and the counts), with its output folder named OUT.
std::string Summary(const RunResult& r, const std::string& out) {
  std::string lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Track ", 0) == 0 || line.rfind("          ", 0) == 0 || line.find("track(s)") != std::string::npos)
      lines += Replace(line, out, "OUT") + "\n";
  return lines;
}

class CliRipWorkersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout.title = "Album";
    layout.performer = "Band";
    layout.tracks = {{160, TrackContent::Music, 0.5, "One", ""},
                     {90, TrackContent::Noise, 0.4, "Two", ""},
                     {220, TrackContent::Music, 0.7, "Three", ""},
                     {75, TrackContent::Silence, 0.0, "Four", ""},
                     {130, TrackContent::Noise, 0.8, "Five", ""}};
    std::string error;
    ASSERT_TRUE(WriteCueImage(layout, home / "disc.cue", &error)) << error;
    Cli({"config", "set", "General", "TempDir", home / "tmp"});
    Cli({"config", "set", "General", "M3UPlayList", "1"});
  }
  std::vector<std::string> Args(std::vector<std::string> args, const std::string& drive = "") {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home.path(), "--drive",
                               drive.empty() ? home / "disc.cue" : drive});
    return args;
  }
  RunResult Cli(const std::vector<std::string>& args, const std::string& drive = "") {
    return RunProgram(Args(args, drive));
  }
  // The disc's status record: each line's track and type as written, the text with the output
  // folder, times and durations masked.
  std::string StatusRecord(const std::string& out) {
    std::string record;
    for (const std::string& name : FilesBelow(home.path()))
      if (name.find("Status/") != std::string::npos && name.size() > 4 && name.substr(name.size() - 4) == ".txt") {
        std::istringstream in(ReadFile(home / name));
        for (std::string line; std::getline(in, line);) {
          std::string text = Replace(line.substr(std::min<size_t>(line.size(), 8)), out, "OUT");
          for (char& c : text)
            if (c >= '0' && c <= '9') c = '#';
          record += line.substr(0, 8) + text + "\n";
        }
      }
    return record;
  }
  // Configures the external encoder (ID 1) on the fly with the recording stand-in; the program for
  // the track whose arguments hold `failing` (tracks may be encoded in any order) takes half a second,
  // long enough for the tracks after it to be read, and then misbehaves as `mode` says.
  void ExternalEncoder(const std::string& mode, const std::string& failing) {
    const std::string script = home / "encoder.sh";
    plym::test::WriteFile(script, "#!/bin/sh\n"
                                  "case \"$*\" in *" + failing + "*) sleep 0.5; exec \"" + BinDir() +
                                  "/test_argv_recorder\" \"$@\" --mode=" + mode + ";; esac\n"
                                  "exec \"" + BinDir() + "/test_argv_recorder\" \"$@\"\n");
    chmod(script.c_str(), 0755);
    for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"strUser1", script}, {"strUser2", "%2 --track=%tn --pidfile=" + home / "pids"}, {"bOnTheFlyEncoding", "1"}})
      ASSERT_EQ(Cli({"config", "set", "EncoderSetting_01", key, value}).exitCode, 0);
  }

  ScopedTempDir home;
  DiscLayout layout;
};

TEST_F(CliRipWorkersTest, EncodingOnWorkersGivesTheOneAtATimeResult) {
  if (!plym::test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool lossless;
    bool sameBytes;  // Ogg streams carry a serial number of their own
    size_t files = 7;  // five tracks, the playlist, the rip log
    int exitCode = 0;
  };
  const Case cases[] = {
      {"FLAC", {"--encoder", "17"}, true, true},
      {"MP3 with ID3 tags", {"--encoder", "0"}, false, true},
      {"Ogg Vorbis", {"--encoder", "12"}, false, false},
      {"Gogo (one encoder per process)", {"--encoder", "13"}, false, true},
      // Every track named after the album: the first one's file stays, the others fail (never
      // written over it, not even with --overwrite).
      {"one name for all", {"--encoder", "17", "--format", "%2", "--overwrite"}, false, true, 3, 1},
  };
  auto decode = [](const std::string& file) {
    return RunProgram({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-"}).out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> summary, record;
    for (const char* jobs : {"1", "3"}) {
      const std::string out = home / (std::string(c.what) + " " + jobs);
      std::vector<std::string> args = {"rip", "--jobs", jobs, "--output", out};
      args.insert(args.end(), c.options.begin(), c.options.end());
      RunResult r = Cli(args);
      ASSERT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
      summary[jobs] = Summary(r, out);
      record[jobs] = StatusRecord(out);
      EXPECT_TRUE(FilesBelow(home / "tmp").empty()) << "a job WAV was left";
    }
    EXPECT_EQ(summary["3"], summary["1"]);
    EXPECT_EQ(record["3"], record["1"]);
    // Track order: each track's lines of the rip come together, the tracks one after another (the
    // verdicts of the whole disc follow at the end).
    std::string order;
    std::istringstream lines(record["3"]);
    for (std::string line; std::getline(lines, line);)
      if (line.find("AccurateRip") == std::string::npos && line.find("CTDB") == std::string::npos &&
          (order.empty() || order.substr(order.size() - 5) != line.substr(0, 5)))
        order += line.substr(0, 5);
    EXPECT_EQ(order, "[001][002][003][004][005]") << record["3"];

    const std::string one = home / (std::string(c.what) + " 1"), three = home / (std::string(c.what) + " 3");
    const std::vector<std::string> files = FilesBelow(one);
    ASSERT_EQ(FilesBelow(three), files);
    ASSERT_EQ(files.size(), c.files);
    for (const std::string& name : files) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".log") continue;  // carries the times
      const bool audio = name.substr(name.size() - 4) != ".m3u";
      if (c.sameBytes || !audio)
        EXPECT_TRUE(ReadFile(one + "/" + name) == ReadFile(three + "/" + name)) << name << " differs";
      else
        EXPECT_TRUE(decode(one + "/" + name) == decode(three + "/" + name)) << name << " decodes differently";
    }
    if (c.lossless)
      for (size_t i = 0; i < layout.tracks.size(); ++i) {
        auto pcm = RenderTrack(layout, i);
        const std::string file = three + "/0" + std::to_string(i + 1) + "-" + layout.tracks[i].title + ".flac";
        EXPECT_TRUE(decode(file) == std::string(pcm.begin(), pcm.end())) << file;
      }
  }
}

TEST_F(CliRipWorkersTest, AFailureStopsTheRipWhereTheOneAtATimeRipStops) {
  struct Case {
    const char* what;
    std::string drive;  // the scripted drive's table, or the image
    std::string failingMode;
    std::string want;  // the summary's track lines, in short
  };
  const Case cases[] = {
      // The disc goes in the middle of track 2: it and every track after it fail, the job goes on.
      {"disc pulled out", "track 1 audio 0\ntrack 2 audio 150\ntrack 3 audio 300\nleadout 450\npullout 200\n", "",
       "01 written, 02 failed, 03 failed, 0 not started"},
      // The encoder of track 2 fails: the job stops there; track 3, already read meanwhile, never
      // counts.
      {"encoder fails", "", "fail", "01 written, 02 failed, 1 not started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string drive;
    if (!c.drive.empty()) {
      drive = home / "drive.txt";
      plym::test::WriteFile(drive, c.drive);
      setenv("PLYM_DRELO", (BinDir() + "/DreloScript.so").c_str(), 1);
    }
    std::map<std::string, std::string> summary;
    std::map<std::string, std::vector<std::string>> files;
    for (const char* jobs : {"1", "2"}) {
      if (!c.failingMode.empty()) ExternalEncoder(c.failingMode, "--track=02");
      const std::string out = home / (std::string(c.what) + " " + jobs);
      RunResult r = Cli({"rip", "--jobs", jobs, "--tracks", "1-3", "--format", "t%7", "--output", out, "--encoder",
                         c.failingMode.empty() ? "17" : "1"},
                        drive);
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      summary[jobs] = Summary(r, out);
      std::string brief;
      for (int t = 1; t <= 3; ++t) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "Track %02d: ", t);
        size_t at = r.out.find(prefix);
        if (at != std::string::npos) brief += std::string(prefix + 6, 2) + " " + r.out.substr(at + 10, r.out.find(' ', at + 10) - at - 10) + ", ";
      }
      size_t notStarted = r.out.find(" track(s) not started");
      brief += (notStarted == std::string::npos ? "0" : r.out.substr(r.out.rfind('\n', notStarted) + 1,
                                                                     notStarted - r.out.rfind('\n', notStarted) - 1)) +
               " not started";
      EXPECT_EQ(brief, c.want) << r.out;
      files[jobs] = FilesBelow(out);
      std::string tracks;  // the outputs made: track 1 only
      for (const std::string& name : files[jobs])
        if (name.rfind("t0", 0) == 0) tracks += name.substr(0, 4);
      EXPECT_EQ(tracks, "t01.") << r.out;
      EXPECT_TRUE(FilesBelow(home / "tmp").empty()) << "a job WAV was left";
    }
    EXPECT_EQ(summary["2"], summary["1"]);
    EXPECT_EQ(files["2"], files["1"]);
    unsetenv("PLYM_DRELO");
  }
}

TEST_F(CliRipWorkersTest, ALongFlacTrackIsSharedByIdleWorkersAndGivesTheSameFile) {
  if (!plym::test::HaveProgram("flac")) GTEST_SKIP() << "flac missing";
  // Long enough for two pieces of the shortest length worth one (2048 blocks), and a short track.
  layout.tracks = {{8400, TrackContent::Music, 0.6, "Long", ""}, {300, TrackContent::Noise, 0.4, "Short", ""}};
  std::string error;
  ASSERT_TRUE(WriteCueImage(layout, home / "long.cue", &error)) << error;
  Cli({"config", "set", "Debug", "CopyDlg", "4"});  // the trace says how a track was encoded
  std::map<std::string, std::string> trace;
  for (const char* split : {"0", "1"}) {
    SCOPED_TRACE(split);
    Cli({"config", "set", "General", "SplitLongTracks", split});
    const std::string dir = home / (std::string("split") + split);
    plym::CreateDirectories(dir);
    // The trace file lies in the portable folder; each run starts it anew.
    std::remove((home / "MivuLog.txt").c_str());
    RunResult r = RunProgram(Args({"rip", "--jobs", "2", "--encoder", "17", "--output", dir + "/out"}, home / "long.cue"));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    trace[split] = ReadFile(home / "MivuLog.txt");
    EXPECT_TRUE(FilesBelow(home / "tmp").empty()) << "a job WAV or piece was left";
  }
  EXPECT_NE(trace["1"].find("track 1: encoded in 2 pieces"), std::string::npos) << trace["1"];
  EXPECT_EQ(trace["0"].find("pieces"), std::string::npos) << trace["0"];
  EXPECT_EQ(trace["1"].find("track 2: encoded in"), std::string::npos) << "a short track was split";
  const std::string joined = home / "split1/out/01-Long.flac";
  RunResult test = RunProgram({"flac", "-s", "-t", joined});
  EXPECT_EQ(test.exitCode, 0) << test.err;
  auto pcm = RenderTrack(layout, 0);
  EXPECT_TRUE(RunProgram({"flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed", joined})
                  .out == std::string(pcm.begin(), pcm.end()));
  // libFLAC's frames at this level do not depend on each other: byte for byte one encoder's file,
  // tags and stream information included.
  for (const char* name : {"01-Long.flac", "02-Short.flac"})
    EXPECT_TRUE(ReadFile(home / "split1/out/" + name) == ReadFile(home / "split0/out/" + name)) << name;
}

TEST_F(CliRipWorkersTest, ACancelWhileTracksAreEncodedLeavesNoWavAndNoPartialOutput) {
  // Every encoder program hangs: the tracks read wait on their workers when Ctrl+C comes.
  ExternalEncoder("hang", "/");
  Cli({"config", "set", "EncoderSetting_01", "strUser2", "%2 --mode=hang --pidfile=" + home / "pids"});
  std::vector<std::string> args = Args({"rip", "--jobs", "2", "--encoder", "1", "--output", home / "out"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t cli = -1;
  ASSERT_EQ(posix_spawn(&cli, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  auto pids = [&] {
    std::vector<pid_t> found;
    std::ifstream in(home / "pids");
    for (pid_t p; in >> p;) found.push_back(p);
    return found;
  };
  // Three programs started (each with its child): tracks 1 and 2 are read and wait for their
  // encoders, track 3 is being read.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       pids().size() < 6 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pids().size(), 6u);
  kill(cli, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(cli, &status, 0), cli);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  for (pid_t p : pids()) EXPECT_TRUE(plym::test::ProcessGone(p)) << p;
  EXPECT_TRUE(FilesBelow(home / "out").empty());
  EXPECT_TRUE(FilesBelow(home / "tmp").empty());
}

}  // namespace
