// plym-cli drives, toc, info and eject on disc images read through Drelo.so (and, for TOCs no small
// image can hold, through the library double).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "core/Paths.h"
#include "demodisc/DiscImage.h"
#include "disc/DiscTestSupport.h"
#include "support/TestSupport.h"

using namespace plym::test;
using namespace plym::image;

namespace {

// Runs plym-cli with --home set to the test's folder.
RunResult Cli(const std::string& home, std::vector<std::string> args) {
  args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home});
  return RunProgram(args);
}

// Returns the first line starting with prefix, without its newline, or an empty string if none
// does. rfind(prefix, 0) looks only at position 0, which makes it a starts-with test.
std::string LineStartingWith(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line;
  return {};
}

TEST(CliDisc, RandomTocImagesGiveTheReferenceDiscId) {
  ScopedTempDir dir;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    // The track count is 1 + seed * 7 % 20, so seed 1 gives 8 tracks and seed 3 gives 1 + 21 % 20
    // = 2.
    DiscLayout layout = RandomLayout(seed, 1 + int(seed * 7 % 20), 1, 400);
    std::string cue = dir / ("r" + std::to_string(seed) + ".cue");
    ASSERT_TRUE(WriteCueImage(layout, cue));
    std::vector<int32_t> starts = TrackStarts(layout);
    // The last element of starts is the lead-out, which is compared with the Lead-out line below.
    // It is dropped here to leave only the track starts.
    std::vector<uint32_t> trackStarts(starts.begin(), starts.end() - 1);
    char want[64];
    // ReferenceDiscId computes the expected ID independently of the program. It is printed as
    // eight lower-case hex digits.
    std::snprintf(want, sizeof want, "CDDB disc ID: %08x", ReferenceDiscId(trackStarts, uint32_t(starts.back())));

    RunResult r = Cli(dir.path(), {"--drive", cue, "toc"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LineStartingWith(r.out, "CDDB disc ID:"), want);
    EXPECT_EQ(LineStartingWith(r.out, "Lead-out:"), "Lead-out: " + std::to_string(starts.back()));
    EXPECT_EQ(LineStartingWith(r.out, "01 ").substr(0, 2), "01");
    EXPECT_TRUE(r.err.empty()) << r.err;  // the library prints nothing
  }
}

TEST(CliDisc, TocLinesOfTheThreeTrackExample) {
  ScopedTempDir dir;
  WriteFile(dir / "disc.script", "track 1 audio 0\ntrack 2 audio 15000\ntrack 3 audio 30000\nleadout 45000\n");
  // PLYM_DRELO selects the drive library, and DreloScript.so reads the script file as a drive. The
  // variable is unset right after so that later tests load the default library.
  setenv("PLYM_DRELO", (BinDir() + "/DreloScript.so").c_str(), 1);
  RunResult r = Cli(dir.path(), {"--drive", dir / "disc.script", "toc"});
  unsetenv("PLYM_DRELO");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Later lines (other identifiers) may follow.
  EXPECT_EQ(r.out.substr(0, r.out.find("Disc length:")) + LineStartingWith(r.out, "Disc length:") + "\n",
            "01  audio  start      0  length 3:20.00\n"
            "02  audio  start  15000  length 3:20.00\n"
            "03  audio  start  30000  length 3:20.00\n"
            "Lead-out: 45000\n"
            "CDDB disc ID: 0c025803\n"
            "Volume ID: 94200\n"
            "TOC text: 3+96+3B2E+75C6+B05E\n"
            "Disc length: 602 seconds\n");
}

TEST(CliDisc, DemoDiscInfoShowsItsCDText) {
  ScopedTempDir home;
  // The build writes the demo disc one folder above BinDir.
  const std::string demo = BinDir() + "/../demo/demo.cue";
  ASSERT_TRUE(plym::FileExists(demo)) << "the build writes the demo disc";
  RunResult r = Cli(home.path(), {"--drive", demo, "info"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  DiscLayout layout = DemoDiscLayout();
  EXPECT_NE(r.out.find("Source: CD-Text\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Artist: " + layout.performer + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Title: " + layout.title + "\n"), std::string::npos) << r.out;
  // Each track title appears on its own line, indented by two spaces.
  for (const ImageTrack& t : layout.tracks) EXPECT_NE(r.out.find("  " + t.title + "\n"), std::string::npos) << t.title;

  r = Cli(home.path(), {"--drive", demo, "drives"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // drives lists the image given with --drive as kind "image".
  EXPECT_NE(r.out.find("demo.cue\timage\n"), std::string::npos) << r.out;
}

TEST(CliDisc, ImageDrivesPersistAndTheirTrayStateDoesNot) {
  ScopedTempDir home;
  DiscLayout layout;
  // A noise track followed by a data track. The toc below must list track 2 as data.
  layout.tracks = {{30, TrackContent::Noise, 0, "", ""}, {20, TrackContent::Data, 0, "", ""}};
  ASSERT_TRUE(WriteCueImage(layout, home / "mixed.cue"));

  // drives add stores the image drive in the settings, so later runs without --drive use it.
  ASSERT_EQ(Cli(home.path(), {"drives", "add", home / "mixed.cue"}).exitCode, 0);
  RunResult r = Cli(home.path(), {"drives"});
  EXPECT_NE(r.out.find("mixed.cue\timage"), std::string::npos) << r.out;
  r = Cli(home.path(), {"toc"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("02  data "), std::string::npos) << r.out;

  // An image drive's tray opens for this run only: the next run finds the disc (an older file's
  // "tray open" is ignored as well).
  ASSERT_EQ(Cli(home.path(), {"eject"}).exitCode, 0);
  EXPECT_EQ(Cli(home.path(), {"info"}).exitCode, 0);
  const std::string ini = ReadFile(home / "Plym Audio CD Ripper.ini");
  // The tray state is never written to the settings file.
  EXPECT_EQ(ini.find("TrayOpen"), std::string::npos) << ini;
  ASSERT_NE(ini.find("[Drelo]\n"), std::string::npos) << ini;
  std::string older = ini;
  // 8 is the length of "[Drelo]\n", so the old entry becomes the first line of that section.
  older.insert(ini.find("[Drelo]\n") + 8, "Drive00TrayOpen=1\n");
  WriteFile(home / "Plym Audio CD Ripper.ini", older);
  EXPECT_EQ(Cli(home.path(), {"info"}).exitCode, 0);
  ASSERT_EQ(Cli(home.path(), {"eject", "--close"}).exitCode, 0);

  ASSERT_EQ(Cli(home.path(), {"drives", "remove", "0"}).exitCode, 0);
  r = Cli(home.path(), {"toc"});
  // With the only drive removed, toc fails with exit 1.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no CD drive"), std::string::npos) << r.err;
}

TEST(CliDisc, BadDrivesAreReported) {
  ScopedTempDir home;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // A missing image or an unknown drive number fails at run time with exit 1. An extra argument,
  // or removing a drive that is not an image drive, is a usage error with exit 2.
  for (const Case& c : {Case{{"--drive", home / "missing.cue", "toc"}, 1, "missing.cue"},
                        Case{{"--drive", "7", "toc"}, 1, "no drive 7"},
                        Case{{"toc", "extra"}, 2, "takes no arguments"},
                        Case{{"drives", "remove", "0"}, 2, "not an image drive"}}) {
    RunResult r = Cli(home.path(), c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
