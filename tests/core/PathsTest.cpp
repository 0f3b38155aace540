#include <gtest/gtest.h>

#include "core/Paths.h"

TEST(Paths, StripsTrailingDebugThenReleaseInAnyCase) {
  struct Case { const char* in; const char* want; } cases[] = {
      {"/opt/plym/Release", "/opt/plym"}, {"/opt/plym/DEBUG", "/opt/plym"},
      {"/opt/plym/release", "/opt/plym"}, {"/opt/plym/Release/Debug", "/opt/plym"},
      {"/opt/plym/Debug/Release", "/opt/plym/Debug"}, {"/opt/plym/bin", "/opt/plym/bin"},
      {"/opt/ReleaseNotes", "/opt/ReleaseNotes"},
  };
  for (auto& c : cases) EXPECT_EQ(plym::StripBuildConfigDir(c.in), c.want) << c.in;
}

TEST(Paths, TrailingSlash) {
  EXPECT_EQ(plym::WithTrailingSlash(""), "");
  EXPECT_EQ(plym::WithTrailingSlash("/a"), "/a/");
  EXPECT_EQ(plym::WithTrailingSlash("/a/"), "/a/");
}

TEST(Paths, ProgramDirectoryRule) {
  struct Case {
    const char* plymHome;
    const char* exeDir;
    bool writable;
    const char* xdg;
    const char* home;
    const char* want;
  };
  const Case cases[] = {
      {"/srv/plym/", "/opt/plym/Release", true, "", "/home/u", "/srv/plym"},
      {"", "/opt/plym/Release", true, "", "/home/u", "/opt/plym"},
      {"", "/opt/plym/build/Debug", true, "", "/home/u", "/opt/plym/build"},
      {"", "/usr/bin", false, "/data/xdg/", "/home/u", "/data/xdg/plym-audio-cd-ripper"},
      {"", "/usr/bin", false, "", "/home/u", "/home/u/.local/share/plym-audio-cd-ripper"},
      {"", "/usr/bin", false, "", "", "/tmp/.local/share/plym-audio-cd-ripper"},
  };
  for (auto& c : cases)
    EXPECT_EQ(plym::ChooseAppPath(c.plymHome, c.exeDir, c.writable, c.xdg, c.home), c.want) << c.exeDir;
}
