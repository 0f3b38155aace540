// Every file of ours that outside hands can reach, replaced by a FIFO, a link to a file outside, a
// folder and a huge (sparse) file, met by the real plym-cli commands that read or write it: the
// command ends, the file outside stays as it was, and what could not be used is named with the
// reason; a rip whose status records, playlists or log cannot be written says so and fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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

enum class Planted { Fifo, Link, Folder, Huge };

const char* Name(Planted p) {
  switch (p) {
    case Planted::Fifo: return "FIFO";
    case Planted::Link: return "link to a file outside";
    case Planted::Folder: return "folder";
    case Planted::Huge: return "huge file";
  }
  return "";
}

// Words of the reason each plant must be named with.
const char* Reason(Planted p) {
  switch (p) {
    case Planted::Fifo: return "is a FIFO";
    case Planted::Link: return "is a symbolic link";
    case Planted::Folder: return "is a directory";
    case Planted::Huge: return "is larger than";
  }
  return "";
}

constexpr off_t kHugeBytes = off_t(5) << 30;  // beyond every size a file of ours may have

class CliHostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    plym::image::DiscLayout layout;
    layout.title = "Album";
    layout.performer = "Band";
    layout.tracks = {{75, plym::image::TrackContent::Noise, 0.5, "One", ""},
                     {75, plym::image::TrackContent::Noise, 0.5, "Two", ""}};
    std::string error;
    ASSERT_TRUE(plym::image::WriteCueImage(layout, dir / "disc.cue", &error)) << error;
    WriteFile(outside, "not yours\n");
  }

  // A fresh program folder with the given settings.
  void NewHome(const std::vector<std::pair<std::string, std::string>>& settings) {
    std::filesystem::remove_all(home());
    std::filesystem::create_directories(home());
    for (auto& [key, value] : settings) ASSERT_EQ(Cli({"config", "set", "General", key, value}).exitCode, 0) << key;
  }

  // The command, given up on after 60 s (a hang shows as exit status 124).
  RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "60", BinDir() + "/plym-cli", "--home", home(), "--drive", dir / "disc.cue"});
    return RunProgram(args);
  }

  std::string DiscId() {
    RunResult r = Cli({"toc"});
    size_t p = r.out.find("CDDB disc ID: ");
    return p == std::string::npos ? "" : r.out.substr(p + 14, 8);
  }

  void Plant(const std::string& path, Planted p) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove_all(path);
    switch (p) {
      case Planted::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
      case Planted::Link: std::filesystem::create_symlink(outside, path); break;
      case Planted::Folder: std::filesystem::create_directory(path); break;
      case Planted::Huge: {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, kHugeBytes), 0);
        close(fd);
        break;
      }
    }
  }

  std::string home() { return dir / "home"; }

  ScopedTempDir dir;
  std::string outside = dir / "outside.txt";
};

// What becomes of a link: the file replaces it (atomically), it is refused with a message, or it is
// only read (what it points to is no entry of ours and is not changed).
enum class LinkRule { Replaced, Refused, Read };

// What one kind of file is met by.
struct FileKind {
  const char* what;
  std::vector<std::pair<std::string, std::string>> settings;  // section "General"
  std::string file;                                          // below the program folder; %ID% the disc's ID
  std::vector<std::string> command;
  bool fails;  // the command reports failure (exit status 1) for every plant it does not accept
  LinkRule link;
};

TEST_F(CliHostileFiles, EveryFileKindMeetsEveryPlant) {
  const std::string out = dir / "out";
  const std::vector<std::string> rip = {"rip", "--wav", "--tracks", "1", "--output", out};
  const FileKind kinds[] = {
      {"settings file (written)", {}, "Plym Audio CD Ripper.ini", {"config", "set", "S", "K", "1"}, true, LinkRule::Replaced},
      {"genre file", {}, "LocalCDDB/MivuGenres.txt", {"save", "--genre", "Brand New Genre"}, false, LinkRule::Refused},
      {"store entry (read)", {{"LocalCDDBType", "1"}}, "LocalCDDB/rock/%ID%", {"info"}, false, LinkRule::Read},
      {"store range file (written)", {{"LocalCDDBType", "0"}}, "LocalCDDB/misc/%XX%", {"save", "--title", "T"}, true,
       LinkRule::Refused},
      {"CDPlayer.ini (written)", {{"SaveToCDPlayer", "1"}}, "CDPlayer.ini", {"save", "--title", "T"}, true, LinkRule::Refused},
      {"Winamp database", {{"WinampDBPath", "%HOME%/winamp"}}, "winamp/in_cdda.cdb", {"info"}, false, LinkRule::Read},
      {"status record", {}, "LocalCDDB/Status/%UPPERID%.txt", rip, true, LinkRule::Refused},
      {"M3U playlist", {{"M3UPlayList", "1"}}, "../out/playlist.m3u", rip, true, LinkRule::Refused},
      {"PLS playlist", {{"PLSPlayList", "1"}}, "../out/playlist.pls", rip, true, LinkRule::Refused},
  };
  for (const FileKind& kind : kinds) {
    for (Planted p : {Planted::Fifo, Planted::Link, Planted::Folder, Planted::Huge}) {
      const std::string what = std::string(kind.what) + " as a " + Name(p);
      std::vector<std::pair<std::string, std::string>> settings = kind.settings;
      for (auto& s : settings)
        if (s.second.rfind("%HOME%", 0) == 0) s.second = home() + s.second.substr(6);
      NewHome(settings);
      std::filesystem::remove_all(out);
      std::string file = kind.file;
      const std::string id = DiscId();
      ASSERT_EQ(id.size(), 8u);
      std::string upper = id;
      for (char& c : upper) c = char(toupper(c));
      for (auto [from, to] : {std::pair<std::string, std::string>{"%ID%", id}, {"%UPPERID%", upper},
                              {"%XX%", id.substr(0, 2) + "to" + id.substr(0, 2)}})
        if (size_t at = file.find(from); at != std::string::npos) file.replace(at, from.size(), to);
      const std::string path = std::filesystem::weakly_canonical(home() + "/" + file).string();
      Plant(path, p);

      RunResult r = Cli(kind.command);
      ASSERT_NE(r.exitCode, 124) << what << ": the command hung";
      EXPECT_EQ(ReadFile(outside), "not yours\n") << what;
      struct stat st {};
      ASSERT_EQ(lstat(path.c_str(), &st), 0) << what;
      if (p == Planted::Link && kind.link == LinkRule::Replaced) {
        EXPECT_TRUE(S_ISREG(st.st_mode)) << what << ": the link is replaced by the file";
        EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.err;
        continue;
      }
      if (p == Planted::Link && kind.link == LinkRule::Read) {
        EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.err;
        continue;
      }
      EXPECT_NE(r.err.find(path), std::string::npos) << what << "\n" << r.err;
      EXPECT_NE(r.err.find(Reason(p)), std::string::npos) << what << "\n" << r.err;
      if (kind.fails) {
        EXPECT_EQ(r.exitCode, 1) << what << "\n" << r.out << r.err;
      }
      if (p == Planted::Huge) {
        EXPECT_EQ(st.st_size, kHugeBytes) << what;
      }
      if (p == Planted::Fifo) {
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << what;
      }
    }
  }
}

TEST_F(CliHostileFiles, ARipThatCannotWriteItsRecordsSaysSoAndFails) {
  // The program folder's local CDDB folder cannot be made (a file stands there); the tracks
  // themselves go elsewhere and are written.
  NewHome({{"WriteRipLog", "1"}});
  WriteFile(home() + "/LocalCDDB", "");
  RunResult r = Cli({"rip", "--wav", "--output", dir / "out"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("2 of 2 track(s) written"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(home() + "/LocalCDDB/Status/"), std::string::npos) << r.err;

  // A read-only program folder (the permission does not bind root, who runs as the owner of all).
  if (geteuid() != 0) {
    NewHome({});
    ASSERT_EQ(Cli({"config", "show"}).exitCode, 0);
    chmod(home().c_str(), 0555);
    r = Cli({"rip", "--wav", "--output", dir / "out2"});
    chmod(home().c_str(), 0755);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  }
}

}  // namespace
