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
