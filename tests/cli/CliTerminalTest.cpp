// plym-cli on a terminal of a given width (a pseudo-terminal) and in a pipe: the progress line fits
// and is rewritten in place, questions keep their line, -q keeps quiet, signals give 130/143.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/Paths.h"
#include "demodisc/DiscImage.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

using namespace plym::image;
using plym::test::BinDir;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;

// A program on a pseudo-terminal `columns` wide: what it writes to stdout and stderr arrives in
// `out` (newlines as the terminal sends them, CR LF).
class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& args, int columns) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = 24;
    m_pid = forkpty(&m_fd, nullptr, nullptr, &ws);
    if (m_pid == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      unsetenv("COLUMNS");
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~PtyProgram() {
    if (m_pid > 0 && !m_exited) {
      kill(m_pid, SIGKILL);
      Wait();
    }
    if (m_fd >= 0) close(m_fd);
  }

  // Reads for `ms` milliseconds, or until `text` has arrived (when given). True when it did.
  bool ReadFor(int ms, const std::string& text = "") {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (!text.empty() && out.find(text) != std::string::npos) return true;
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(m_fd, buffer, sizeof buffer);
      if (n <= 0) break;  // the program has gone (EIO)
      out.append(buffer, size_t(n));
    }
    return !text.empty() && out.find(text) != std::string::npos;
  }
  void Write(const std::string& text) { ASSERT_EQ(write(m_fd, text.data(), text.size()), ssize_t(text.size())); }
  void Signal(int signo) { kill(m_pid, signo); }
  // Reads to the end and returns the exit status (-1 when it did not end within 60 s).
  int Wait() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!m_exited && std::chrono::steady_clock::now() < end) {
      ReadFor(100);
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        ReadFor(100);
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a terminal that hung up reads at once
      }
    }
    return m_exited ? m_status : -1;
  }

  std::string out;

 private:
  pid_t m_pid = -1;
  int m_fd = -1;
  bool m_exited = false;
  int m_status = -1;
};

// What a terminal shows, line by line: each line's segments as "\r" overwrote them, escape
// sequences removed. The last segment of a line is what stays on the screen.
std::vector<std::vector<std::string>> ScreenLines(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  for (size_t at; (at = text.find("\033[K")) != std::string::npos;) text.erase(at, 3);
  std::vector<std::vector<std::string>> lines(1);
  lines.back().emplace_back();
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
      lines.back().emplace_back();
    } else if (c == '\r') {
      lines.back().emplace_back();
    } else {
      lines.back().back() += c;
    }
  }
  return lines;
}

class CliTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout.title = "An Album Whose Title Goes On And On";
    layout.performer = "Band";
    for (int i = 0; i < 10; ++i)
      layout.tracks.push_back({900, TrackContent::Noise, 0.5,
                               "Track " + std::to_string(i + 1) + " with a title far longer than any terminal line " +
                                   "is wide, so that it must be shortened to fit",
                               ""});
    ASSERT_TRUE(WriteCueImage(layout, home / "disc.cue"));
    Cli({"config", "set", "General", "TempDir", home / "tmp"});
    Cli({"config", "set", "AccurateRip", "AccurateRipLookup", "0"});  // no lookups beyond this machine
  }
  std::vector<std::string> Args(std::vector<std::string> args) {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "disc.cue"});
    return args;
  }
  RunResult Cli(std::vector<std::string> args) { return RunProgram(Args(std::move(args))); }

  ScopedTempDir home;
  DiscLayout layout;
};

TEST_F(CliTerminalTest, An80ColumnTerminalShowsOneUpdatingLineAndTheSummary) {
  PtyProgram rip(Args({"rip", "--encoder", "flac", "--format", "%7 %4", "--jobs", "1"}), 80);
  ASSERT_EQ(rip.Wait(), 0) << rip.out;
  int progressSegments = 0;
  std::vector<std::string> shown;
  for (const auto& segments : ScreenLines(rip.out)) {
    for (const std::string& s : segments) {
      if (s.find(" done ") == std::string::npos) continue;
      ++progressSegments;
      EXPECT_LE(s.size(), 79u) << "wider than the terminal: " << s;
    }
    if (!segments.back().empty()) shown.push_back(segments.back());
  }
  EXPECT_GT(progressSegments, 0) << rip.out;
  // What stays on the screen: the ten track lines, their checksums and the totals, no progress.
  for (const std::string& line : shown) EXPECT_EQ(line.find(" done "), std::string::npos) << line;
  int trackLines = 0;
  for (const std::string& line : shown) trackLines += line.rfind("Track ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(trackLines, 10) << rip.out;
  EXPECT_NE(rip.out.find("Done: 10 of 10 track(s) written"), std::string::npos) << rip.out;
}

TEST_F(CliTerminalTest, InAPipeProgressIsPlainLinesOnStderrAndResultsOnStdout) {
  RunResult r = Cli({"rip", "--wav", "--tracks", "1-3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Extracting"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Track 03 written (3/3): 03-Track 3 with a title far"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.rfind("Track 01: written  status OK", 0), 0u) << r.out;

  // -q: only the results (and errors).
  r = Cli({"-q", "rip", "--wav", "--tracks", "1", "--overwrite"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Done: 1 of 1 track(s) written"), std::string::npos) << r.out;

  // -v: the modules' trace lines on stderr too (stderr is a link in /dev, which the trace file
  // never follows; the stream itself is used).
  r = Cli({"-v", "rip", "--wav", "--tracks", "1", "--overwrite"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("TRACE0 :\tDrelo: TOC of "), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("TRACE"), std::string::npos) << r.out;
}

TEST_F(CliTerminalTest, TheOverwriteQuestionKeepsItsLineAndNoToAllIsNoFailure) {
  ASSERT_EQ(Cli({"rip", "--wav", "--tracks", "1-2"}).exitCode, 0);
  PtyProgram rip(Args({"rip", "--wav", "--tracks", "1-3"}), 80);
  ASSERT_TRUE(rip.ReadFor(20000, "no to a[l]l: ")) << rip.out;
  const size_t asked = rip.out.size();
  rip.ReadFor(1500);  // the display ticks on meanwhile: nothing may write over the question
  EXPECT_EQ(rip.out.substr(asked), "");
  rip.Write("l\n");
  ASSERT_EQ(rip.Wait(), 0) << rip.out;
  EXPECT_NE(rip.out.find("Track 01: kept     "), std::string::npos) << rip.out;
  EXPECT_NE(rip.out.find("exists and was not overwritten"), std::string::npos) << rip.out;
  EXPECT_NE(rip.out.find("Track 03: written"), std::string::npos) << rip.out;
  EXPECT_NE(rip.out.find("Done: 1 of 3 track(s) written, 2 kept as they were"), std::string::npos) << rip.out;
}

TEST_F(CliTerminalTest, SignalsGiveTheirExitStatus) {
  // A server that accepts and never answers keeps the lookup waiting for the signal.
  plym::test::LoopbackServer silent([](plym::test::LoopbackServer::Connection& c) { c.ReadUntilClose(20000); });
  ASSERT_EQ(Cli({"config", "set", "General", "CDDDEmailAddress", "me@home.example"}).exitCode, 0);
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"NumSites", "1"}, {"ActiveSite", "0"}, {"Address0", "127.0.0.1"},
           {"Port0", std::to_string(silent.Port())}, {"Protocol0", "0"}, {"Path0", "-"}})
    ASSERT_EQ(Cli({"config", "set", "CDDB Servers", key, value}).exitCode, 0);
  for (const auto& [signo, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    PtyProgram lookup(Args({"lookup", "--remote"}), 80);
    ASSERT_TRUE(lookup.ReadFor(10000, "Opening Connection")) << lookup.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lookup.Signal(signo);
    EXPECT_EQ(lookup.Wait(), status) << lookup.out;
  }
}

}  // namespace
