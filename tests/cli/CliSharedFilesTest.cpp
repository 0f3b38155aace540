// Files that several plym-cli processes change at once (settings, local CDDB store, genre file) and
// what a command says when it cannot write them; hostile album texts given on the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demodisc/DiscImage.h"
#include "support/TestSupport.h"

using plym::test::BinDir;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

namespace {

// Name of the settings file inside a home folder; one test creates a folder with this name so that
// saving the settings fails.
const char kIni[] = "Plym Audio CD Ripper.ini";

// Each test gets a fresh temporary home folder, and SetUp writes two cue images into it.
class CliSharedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two discs with the same track starts and different lengths: their CDDB IDs share the first
    // byte, so the range-file layout of the local store keeps both in one file.
    for (auto [name, last] : {std::pair{"a.cue", 900}, std::pair{"b.cue", 1200}}) {
      plym::image::DiscLayout layout;
      // The first two tracks are 750 sectors long in both images, so the track starts match; only
      // the last track's length differs, 900 against 1200.
      for (int sectors : {750, 750, last}) layout.tracks.push_back({sectors, plym::image::TrackContent::Silence, 0, "", ""});
      ASSERT_TRUE(plym::image::WriteCueImage(layout, dir / name));
    }
  }
  // Every run uses the fixture's folder as its home. No drive is given here, so commands that need
  // a disc pass --drive themselves.
  RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", dir.path()});
    return RunProgram(args);
  }
  // Takes the 8 characters after "CDDB disc ID: " in the toc output, or an empty string if that
  // text is missing.
  std::string DiscId(const std::string& cue) {
    RunResult r = Cli({"--drive", dir / cue, "toc"});
    size_t p = r.out.find("CDDB disc ID: ");
    return p == std::string::npos ? "" : r.out.substr(p + 14, 8);
  }
  // Counts matches that may overlap, because the search moves on by one character; for example,
  // Count("aaa", "aa") gives 2.
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  ScopedTempDir dir;
};

TEST_F(CliSharedFiles, ParallelCommandsLoseNothing) {
  ASSERT_EQ(Cli({"config", "set", "General", "LocalCDDBType", "0"}).exitCode, 0);
  const std::string idA = DiscId("a.cue"), idB = DiscId("b.cue");
  // The same first two characters put both discs into one range file of the local store; the
  // inequality keeps them as two separate records.
  ASSERT_EQ(idA.substr(0, 2), idB.substr(0, 2));
  ASSERT_NE(idA, idB);
  const std::string genreFile = dir / "LocalCDDB/MivuGenres.txt";
  std::filesystem::create_directories(dir / "LocalCDDB");
  // A genre file the user already has, with a comment, a custom genre and a line that cannot be
  // parsed; all three must still be there, in order, after the parallel saves.
  WriteFile(genreFile, "# my own genres\n200\tPsytrance\tmisc\na line we do not understand\n");

  // 40 settings, 30 saves alternating between the two discs, each save adding a genre of its own.
  std::vector<std::thread> runs;
  // Slots 0 to 39 hold the config sets and 40 to 69 the saves. Each thread writes only its own
  // slot, so the vector is never resized while threads run.
  std::vector<RunResult> results(70);
  for (int i = 0; i < 40; ++i)
    runs.emplace_back([&, i] { results[i] = Cli({"config", "set", "Parallel", "K" + std::to_string(i), std::to_string(i)}); });
  for (int i = 0; i < 30; ++i)
    runs.emplace_back([&, i] {
      // Odd i saves disc b and even i saves disc a, so each disc is saved 15 times by racing
      // processes.
      results[40 + i] = Cli({"--drive", dir / (i % 2 ? "b.cue" : "a.cue"), "save", "--artist", "Artist",
                             "--title", "Album " + std::to_string(i), "--genre", "Genre " + std::to_string(i)});
    });
  // Every thread is joined before any result is read.
  for (auto& t : runs) t.join();
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].exitCode, 0) << i << ": " << results[i].err;

  RunResult show = Cli({"config", "show"});
  // The trailing newline makes the match end at the value; for example, "K1=1" alone would also
  // match inside "K1=10".
  for (int i = 0; i < 40; ++i) EXPECT_NE(show.out.find("K" + std::to_string(i) + "=" + std::to_string(i) + "\n"), std::string::npos) << i;

  // The range file is named after the ID's first two characters; an ID starting with "ab" gives
  // LocalCDDB/misc/abtoab.
  const std::string store = ReadFile(dir / ("LocalCDDB/misc/" + idA.substr(0, 2) + "to" + idA.substr(0, 2)));
  // Fifteen saves per disc must leave exactly one record for each disc.
  EXPECT_EQ(Count(store, "#FILENAME=" + idA + "\n"), 1u) << store;
  EXPECT_EQ(Count(store, "#FILENAME=" + idB + "\n"), 1u) << store;

  const std::string genres = ReadFile(genreFile);
  EXPECT_EQ(genres.rfind("# my own genres\n200\tPsytrance\tmisc\na line we do not understand\n", 0), 0u) << genres;
  // Each save's genre must have been appended exactly once, even though 30 processes wrote the
  // file at the same time.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Count(genres, "255\tGenre " + std::to_string(i) + "\tmisc\n"), 1u) << i;
}

TEST_F(CliSharedFiles, FailedSavesAreReportedAndLeaveNoTemporaryFile) {
  ASSERT_EQ(Cli({"config", "show"}).exitCode, 0);
  // A file-size limit smaller than the settings file: the write fails instead of killing us.
  RunResult limited = RunProgram({"sh", "-c", "ulimit -f 1 && exec \"$0\" --home \"$1\" config set General ID3Comment x",
                                  BinDir() + "/plym-cli", dir.path()});
  EXPECT_EQ(limited.exitCode, 1) << limited.err;
  EXPECT_NE(limited.err.find("File too large"), std::string::npos) << limited.err;
  // A failed settings write must leave no temporary file in the home folder.
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  // The setting stayed unset: reading it prints only an empty line.
  EXPECT_EQ(Cli({"config", "get", "General", "ID3Comment"}).out, "\n");

  // The local store's folder is a file: the album cannot be saved, and the command says so.
  WriteFile(dir / "not-a-folder", "");
  ASSERT_EQ(Cli({"config", "set", "General", "CDDBPath", dir / "not-a-folder"}).exitCode, 0);
  RunResult save = Cli({"--drive", dir / "a.cue", "save", "--title", "T"});
  EXPECT_EQ(save.exitCode, 1);
  EXPECT_NE(save.err.find("could not be saved"), std::string::npos) << save.err;

  // The settings file is a folder.
  ScopedTempDir other;
  // A fresh home in which the settings file's name is taken by a folder.
  std::filesystem::create_directory(other / kIni);
  RunResult set = RunProgram({BinDir() + "/plym-cli", "--home", other.path(), "config", "set", "S", "K", "1"});
  EXPECT_EQ(set.exitCode, 1);
  EXPECT_NE(set.err.find("cannot save the settings"), std::string::npos) << set.err;
}

TEST_F(CliSharedFiles, HostileEditsStayInsideTheirField) {
  ASSERT_EQ(Cli({"config", "set", "General", "LocalCDDBType", "0"}).exitCode, 0);
  // With this setting on, a save also writes CDPlayer.ini, which is checked below.
  ASSERT_EQ(Cli({"config", "set", "General", "SaveToCDPlayer", "1"}).exitCode, 0);
  // The texts carry escape bytes, line breaks, and lines shaped like a store record's headers and
  // like an ini section.
  RunResult save = Cli({"--drive", dir / "a.cue", "save", "--artist", "\x1B]0;owned\x07\x1B[31mRed",
                        "--title", "T\n#FILENAME=deadbeef\nDTITLE=Planted", "--track", "1=One\r\n[FAKE]\nartist=x"});
  ASSERT_EQ(save.exitCode, 0) << save.err;
  EXPECT_EQ(save.out.find('\x1B'), std::string::npos);

  std::string store;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir / "LocalCDDB"))
    if (e.is_regular_file() && e.path().filename() != "MivuGenres.txt") store += ReadFile(e.path().string());
  // Counts "#FILENAME=" only at the start of a line or of the file; a count of one means the
  // planted text did not open a record of its own.
  EXPECT_EQ(Count(store, "\n#FILENAME=") + (store.rfind("#FILENAME=", 0) == 0), 1u) << store;
  EXPECT_EQ(Count(store, "\nDTITLE="), 1u) << store;
  // The title line joins artist and title with " / ", with control characters and line breaks
  // removed and the printable rest kept.
  EXPECT_NE(store.find("DTITLE=]0;owned[31mRed / T#FILENAME=deadbeefDTITLE=Planted\n"), std::string::npos) << store;

  const std::string cdplayer = ReadFile(dir / "CDPlayer.ini");
  EXPECT_EQ(Count(cdplayer, "\n[") + (cdplayer.rfind('[', 0) == 0), 1u) << cdplayer;
  // Track 1 is written under key 0, and its planted section header stays inside the value.
  EXPECT_NE(cdplayer.find("0=One[FAKE]artist=x\n"), std::string::npos) << cdplayer;

  RunResult info = Cli({"--drive", dir / "a.cue", "info"});
  EXPECT_EQ(info.out.find('\x1B'), std::string::npos);
  // The info command also prints the artist with its control characters removed.
  EXPECT_NE(info.out.find("Artist: ]0;owned[31mRed\n"), std::string::npos) << info.out;
}

}  // namespace
