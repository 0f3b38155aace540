/*
 * Tests that ParseStartupArguments turns a command line into switches (play, auto-rip, add),
 * values (home folder, drive) and a list of files. Switches match in any letter case after "/",
 * "-" or "--". A word without a prefix, or a slash followed by a path or file name, is kept as a
 * file, while unknown switches are dropped. Files are joined with '?' for passing on, and a
 * desktop audio-CD location picks the drive.
 */
#include <gtest/gtest.h>

#include "models/StartupArguments.h"

namespace {

// "PLAY" without a prefix is a file, but "/REGISTER" and "-unknown" are switches the parser drops.
// So only x.wav is left in that case.
TEST(StartupArguments, SwitchesInEveryFormAndFiles) {
  struct Case {
    std::vector<std::string> args;
    bool play, autoRip, add;
    std::string joined;
  };
  const std::vector<Case> cases = {
      {{"/play"}, true, false, false, ""},
      {{"-AutoRip"}, false, true, false, ""},
      {{"--autorip"}, false, true, false, ""},
      {{"/ADD", "/Play"}, true, false, true, ""},
      {{"PLAY"}, false, false, false, "PLAY"},                   // no prefix: a file
      {{"/home/u/a.wav", "b.wav"}, false, false, false, "/home/u/a.wav?b.wav"},  // "/" + path: a file
      {{"/REGISTER", "-unknown", "x.wav"}, false, false, false, "x.wav"},
      {{"/playlist.m3u"}, false, false, false, "/playlist.m3u"},
  };
  for (const Case& c : cases) {
    StartupArguments a = ParseStartupArguments(c.args);
    EXPECT_EQ(a.play, c.play) << c.args.front();
    EXPECT_EQ(a.autoRip, c.autoRip) << c.args.front();
    EXPECT_EQ(a.add, c.add) << c.args.front();
    EXPECT_EQ(a.JoinedFiles(), c.joined) << c.args.front();
  }
}

TEST(StartupArguments, ValuesAndJoinedLists) {
  StartupArguments a = ParseStartupArguments({"--home", "/tmp/h", "--drive=disc.cue", "a.wav"});
  EXPECT_EQ(a.home, "/tmp/h");
  EXPECT_EQ(a.drive, "disc.cue");
  EXPECT_EQ(a.files, std::vector<std::string>{"a.wav"});
  // Empty pieces from the doubled and trailing '?' are dropped, and spaces inside a name are kept.
  EXPECT_EQ(SplitJoinedFiles("a.wav?b c.wav??"), (std::vector<std::string>{"a.wav", "b c.wav"}));
  EXPECT_TRUE(SplitJoinedFiles("").empty());
}

}  // namespace

TEST(StartupArguments, AudioCdFromTheDesktopSelectsTheDrive) {
  struct Case {
    std::vector<std::string> args;
    std::string drive, joined;
  } cases[] = {
      {{"cdda://sr0"}, "/dev/sr0", ""},
      {{"/run/user/1000/gvfs/cdda:host=sr1/"}, "/dev/sr1", ""},
      {{"--drive", "x.cue", "cdda://sr0"}, "x.cue", ""},  // an explicit drive wins
      {{"cdda://../etc"}, "", "cdda://../etc"},          // not a device name: left as a file
  };
  for (const Case& c : cases) {
    StartupArguments a = ParseStartupArguments(c.args);
    EXPECT_EQ(a.drive, c.drive) << c.args.back();
    EXPECT_EQ(a.JoinedFiles(), c.joined) << c.args.back();
  }
}
