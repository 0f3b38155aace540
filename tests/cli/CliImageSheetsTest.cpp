// plym-cli toc and rip on images in the layouts other programs write: the identifiers are checked
// against libdiscid and the published CDDB computation, the ripped files (decoded by ffmpeg) against
// the audio the layout defines.
#include <discid/discid.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "core/Paths.h"
#include "demodisc/SheetImages.h"
#include "disc/DiscTestSupport.h"
#include "support/TestSupport.h"

namespace {

using namespace plym::image;
using namespace plym::test;

constexpr size_t kSector = 2352;

std::string LineStartingWith(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line;
  return {};
}

std::string MusicBrainzIdOf(const SheetImage& img) {
  const int n = int(img.starts.size()) - 1;
  int offsets[100] = {};
  offsets[0] = img.starts.back() + 150;
  for (int t = 1; t <= n; ++t) offsets[t] = img.starts[size_t(t - 1)] + 150;
  DiscId* d = discid_new();
  std::string id = discid_put(d, 1, n, offsets) ? discid_get_id(d) : "";
  discid_free(d);
  return id;
}

struct Case {
  const char* name;
  SheetLayout layout;
};

class CliImageSheets : public ::testing::TestWithParam<Case> {
 protected:
  RunResult Cli(const SheetImage& img, std::vector<std::string> args) {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home.path(), "--drive", img.sheet});
    return RunProgram(args);
  }
  ScopedTempDir home;
};

TEST_P(CliImageSheets, TocIdsAndRipsAreTheLayouts) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  ::mkdir((home / "image").c_str(), 0755);
  const SheetImage img = WriteSheetImage(GetParam().layout, home / "image");
  RunResult r = Cli(img, {"toc"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const int n = int(img.starts.size()) - 1;
  std::vector<uint32_t> starts(img.starts.begin(), img.starts.end() - 1);
  char cddb[64];
  std::snprintf(cddb, sizeof cddb, "CDDB disc ID: %08x", ReferenceDiscId(starts, uint32_t(img.starts.back())));
  EXPECT_EQ(LineStartingWith(r.out, "CDDB disc ID:"), cddb);
  EXPECT_EQ(LineStartingWith(r.out, "Lead-out:"), "Lead-out: " + std::to_string(img.starts.back()));
  EXPECT_EQ(LineStartingWith(r.out, "MusicBrainz disc ID:"), "MusicBrainz disc ID: " + MusicBrainzIdOf(img));

  r = Cli(img, {"config", "set", "General", "TempDir", home / "tmp"});
  r = Cli(img, {"rip", "--wav", "--format", "t%7", "--output", home / "out"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (int t = 1; t <= n; ++t) {
    SCOPED_TRACE(t);
    const size_t first = size_t(img.starts[size_t(t - 1)]), end = size_t(img.starts[size_t(t)]);
    const std::string file = home / ("out/t0" + std::to_string(t) + ".wav");
    const std::string got = RunProgram({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-"}).out;
    EXPECT_EQ(got.size(), (end - first) * kSector);
    EXPECT_TRUE(got == std::string(img.disc.begin() + long(first * kSector), img.disc.begin() + long(end * kSector)));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CliImageSheets,
                         ::testing::Values(Case{"FilePerTrackGapsInPrevious", SheetLayout::FilePerTrackGapsInPrevious},
                                           Case{"HiddenTrackOne", SheetLayout::HiddenTrackOne},
                                           Case{"PregapPostgap", SheetLayout::PregapPostgap},
                                           Case{"TocFile", SheetLayout::TocFile}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliImageSheetsErrors, ABrokenImageNamesTheProblemAndWritesNothing) {
  ScopedTempDir home;
  WriteFile(home / "a.bin", std::string(100 * kSector, '\1'));
  WriteFile(home / "bad.cue", "FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                              "    INDEX 01 53333:20:00\n");
  RunResult r = RunProgram({BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "bad.cue", "rip", "--wav",
                            "--output", home / "out"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("bad.cue:5: INDEX lies past the end of"), std::string::npos) << r.err;
  EXPECT_FALSE(plym::FileExists(home / "out"));
}

}  // namespace

namespace {

// A drive that cannot read a track: the summary says so with the reason, nothing of that track
// stays, the other track is written, and the exit status is not 0.
TEST(CliReadFailures, AFailedTrackIsNeverReportedAsWritten) {
  ScopedTempDir home;
  WriteFile(home / "drive.script", "track 1 audio 0\ntrack 2 audio 300\nleadout 600\nreaderror 350\n");
  setenv("PLYM_DRELO", (BinDir() + "/DreloScript.so").c_str(), 1);
  RunResult r = RunProgram({BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "drive.script", "rip",
                            "--wav", "--format", "t%7", "--output", home / "out"});
  unsetenv("PLYM_DRELO");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Track 01: written"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Track 02: failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unrecoverable read error in sectors"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 of 2 track(s) written"), std::string::npos) << r.out;
  EXPECT_TRUE(plym::FileExists(home / "out/t01.wav"));
  EXPECT_FALSE(plym::FileExists(home / "out/t02.wav"));
}

}  // namespace

namespace {

// A block device given with --drive is a system drive, not an image; a user who may not open it
// is told which device and which group.
TEST(CliSystemDrives, ABlockDeviceIsADriveAndAccessProblemsAreNamed) {
  const std::string device = "/dev/loop0";
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) GTEST_SKIP() << "no block device to use";
  ScopedTempDir home;
  RunResult r = RunProgram({BinDir() + "/plym-cli", "--home", home.path(), "--drive", device, "drives"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(device + "\tdrive"), std::string::npos) << r.out;

  if (::geteuid() != 0 || !HaveProgram("setpriv") || (st.st_mode & S_IROTH)) return;
  ::chmod(home.path().c_str(), 0777);
  const std::vector<std::string> asNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  std::vector<std::string> probe = asNobody;
  probe.insert(probe.end(), {BinDir() + "/plym-cli", "--version"});
  if (RunProgram(probe).exitCode != 0) return;  // the build folder is not open to other users
  r = RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", BinDir() + "/plym-cli", "--home",
                  home.path(), "--drive", device, "toc"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot open " + device + ": permission denied"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("'cdrom'"), std::string::npos) << r.err;
}

}  // namespace
