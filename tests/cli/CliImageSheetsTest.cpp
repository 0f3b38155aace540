// plym-cli toc and rip on images in the layouts other programs write: the identifiers are checked
// against libdiscid and the published AccurateRip computation, toc files against cdrdao's reading
// of them, the ripped files (decoded by ffmpeg) against the audio the layout defines.
#include <discid/discid.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "core/Paths.h"
#include "demodisc/SheetImages.h"
#include "disc/DiscTestSupport.h"
#include "support/AccurateRipReference.h"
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

// libdiscid over the audio tracks; trailing data tracks (an enhanced CD's second session) stay
// out, and the audio lead-out is the first of them less 11400 sectors.
std::string MusicBrainzIdOf(const std::vector<int32_t>& starts, const std::vector<bool>& data) {
  int last = int(data.size());
  while (last > 1 && data[size_t(last - 1)]) --last;
  int offsets[100] = {};
  offsets[0] = last == int(data.size()) ? starts.back() + 150 : starts[size_t(last)] + 150 - 11400;
  for (int t = 1; t <= last; ++t) offsets[t] = starts[size_t(t - 1)] + 150;
  DiscId* d = discid_new();
  std::string id = discid_put(d, 1, last, offsets) ? discid_get_id(d) : "";
  discid_free(d);
  return id;
}

// The freedb disc ID over every track as libdiscid computes it, with the disc's real lead-out.
uint32_t FreedbIdOf(const std::vector<int32_t>& starts) {
  const int n = int(starts.size()) - 1;
  int offsets[100] = {};
  offsets[0] = starts.back() + 150;
  for (int t = 1; t <= n; ++t) offsets[t] = starts[size_t(t - 1)] + 150;
  DiscId* d = discid_new();
  uint32_t id = discid_put(d, 1, n, offsets) ? uint32_t(std::stoul(discid_get_freedb_id(d), nullptr, 16)) : 0;
  discid_free(d);
  return id;
}

std::string ExpectedIdLines(const std::vector<int32_t>& starts, const std::vector<bool>& data) {
  std::vector<ReferenceTocTrack> tracks;
  for (size_t i = 0; i + 1 < starts.size(); ++i) tracks.push_back({int(i + 1), uint32_t(starts[i]), bool(data[i])});
  const uint32_t cddb = FreedbIdOf(starts);
  char line[64];
  std::snprintf(line, sizeof line, "CDDB disc ID: %08x\n", cddb);
  return "Lead-out: " + std::to_string(starts.back()) + "\n" + line + "MusicBrainz disc ID: " +
         MusicBrainzIdOf(starts, data) + "\nAccurateRip disc: " +
         ReferenceDbarPath(tracks, uint32_t(starts.back()), cddb) + "\n";
}

std::string IdLinesOf(const std::string& out) {
  std::string lines;
  for (const char* prefix : {"Lead-out:", "CDDB disc ID:", "MusicBrainz disc ID:", "AccurateRip disc:"})
    lines += LineStartingWith(out, prefix) + "\n";
  return lines;
}

// The track starts and the lead-out as cdrdao reads a toc file (its "START" lines, and the last
// track's "END"); empty when cdrdao refuses the file (`why` then holds what it said).
std::vector<int32_t> CdrdaoStarts(const std::string& toc, std::string* why = nullptr) {
  // cdrdao takes the file names of a toc file from its working folder.
  const RunResult r = RunProgram({"env", "-C", toc.substr(0, toc.rfind('/')), "cdrdao", "show-toc", toc});
  if (why) *why = r.err;
  std::vector<int32_t> starts;
  int32_t end = -1;
  std::istringstream in(r.out + r.err);
  for (std::string line; std::getline(in, line);) {
    // "  START  01:02:00(  4650)", "  END    02:00:00(  9000)"; "END*" when the audio ends inside the
    // last sector, counted whole as the disc completes it with silence.
    const size_t word = line.find_first_not_of(' ');
    const size_t open = line.find('('), close = line.find(')');
    const bool start = word != std::string::npos && line.compare(word, 6, "START ") == 0;
    const bool stop = word != std::string::npos && line.compare(word, 3, "END") == 0;
    if ((!start && !stop) || open == std::string::npos || close == std::string::npos || close < open) continue;
    const int32_t sector = std::atoi(line.substr(open + 1, close - open - 1).c_str());
    if (start) starts.push_back(sector);
    else end = sector;
  }
  if (r.exitCode != 0 || starts.empty() || end < 0) return {};
  starts.push_back(end);
  return starts;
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
  EXPECT_EQ(IdLinesOf(r.out), ExpectedIdLines(img.starts, img.data));
  if (img.sheet.size() > 4 && img.sheet.substr(img.sheet.size() - 4) == ".toc" && HaveProgram("cdrdao")) {
    std::string why;
    EXPECT_EQ(CdrdaoStarts(img.sheet, &why), img.starts) << "cdrdao reads the toc file otherwise: " << why;
  }

  r = Cli(img, {"config", "set", "General", "TempDir", home / "tmp"});
  r = Cli(img, {"rip", "--wav", "--format", "t%7", "--output", home / "out"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const int n = int(img.starts.size()) - 1;
  for (int t = 1; t <= n; ++t) {
    if (img.data[size_t(t - 1)]) continue;
    SCOPED_TRACE(t);
    // Every audio track to the end its layout gives it, the one before a data track too.
    const size_t first = size_t(img.starts[size_t(t - 1)]), end = size_t(img.ends[size_t(t - 1)]);
    const std::string file = home / ("out/t0" + std::to_string(t) + ".wav");
    const std::string got = RunProgram({"ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-"}).out;
    EXPECT_EQ(got.size(), (end - first) * kSector);
    EXPECT_TRUE(got == std::string(img.disc.begin() + long(first * kSector), img.disc.begin() + long(end * kSector)));
  }
}

// The enhanced CD of the AccurateRip reference as the toc file cdrdao writes for it: 12 audio
// tracks, then the data track whose pregap holds the 11400 sectors between the sessions and whose
// START counts disc sectors. Identifiers: libdiscid, the published values and the published formula.
TEST(CliEnhancedCd, TheTocOfARealEnhancedCdGivesThePublishedIdentifiers) {
  ScopedTempDir home;
  const std::vector<ReferenceTocTrack>& tracks = EnhancedCdExample();
  auto msf = [](uint32_t sectors) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", sectors / 4500, sectors / 75 % 60, sectors % 75);
    return std::string(buf);
  };
  std::string toc = "CD_ROM\n";
  std::vector<int32_t> starts;
  std::vector<bool> data;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const uint32_t end = i + 1 < tracks.size() ? tracks[i + 1].start : kEnhancedCdLeadOut;
    starts.push_back(int32_t(tracks[i].start));
    data.push_back(tracks[i].data);
    if (!tracks[i].data) {
      // The audio session ends 11400 sectors before the data track.
      const uint32_t audioEnd = i + 1 < tracks.size() && tracks[i + 1].data ? end - 11400 : end;
      toc += "TRACK AUDIO\nSILENCE " + msf(audioEnd - tracks[i].start) + "\n";
    } else {
      toc += "TRACK MODE1\nZERO MODE1 " + msf(11400) + "\nZERO MODE1 " + msf(end - tracks[i].start) + "\nSTART " +
             msf(11400) + "\n";
    }
  }
  starts.push_back(int32_t(kEnhancedCdLeadOut));
  WriteFile(home / "enhanced.toc", toc);
  if (HaveProgram("cdrdao")) {
    EXPECT_EQ(CdrdaoStarts(home / "enhanced.toc"), starts);
  }

  RunResult r = RunProgram({BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "enhanced.toc", "toc"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(LineStartingWith(r.out, "13  data"), "13  data   start 207106  length 0:43.54");
  EXPECT_EQ(LineStartingWith(r.out, "12  audio"), "12  audio  start 183181  length 2:47.00");  // 12525 sectors
  EXPECT_EQ(LineStartingWith(r.out, "CDDB disc ID:"), "CDDB disc ID: c60af50d");
  EXPECT_EQ(LineStartingWith(r.out, "AccurateRip disc:"), std::string("AccurateRip disc: ") + kEnhancedCdDbarPath);
  EXPECT_EQ(IdLinesOf(r.out), ExpectedIdLines(starts, data));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CliImageSheets,
                         ::testing::Values(Case{"FilePerTrackGapsInPrevious", SheetLayout::FilePerTrackGapsInPrevious},
                                           Case{"HiddenTrackOne", SheetLayout::HiddenTrackOne},
                                           Case{"PregapPostgap", SheetLayout::PregapPostgap},
                                           Case{"EnhancedCd", SheetLayout::EnhancedCd},
                                           Case{"EnhancedCdGivenGaps", SheetLayout::EnhancedCdGivenGaps},
                                           Case{"DataFirst", SheetLayout::DataFirst},
                                           Case{"TocFile", SheetLayout::TocFile},
                                           Case{"TocEnhanced", SheetLayout::TocEnhanced}),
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
