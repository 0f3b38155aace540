// The settings pages on a private program directory, with the scriptable CD-library double as the
// process-wide library.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/Config.h"
#include "disc/DiscTestSupport.h"
#include "disc/DreloLibrary.h"

namespace plym::test {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.Load(BinDir() + "/DreloScript.so")) << lib.Error();
    ASSERT_EQ(lib.Startup(env.config().GetIniFileName()), DR_OK);
    env.config().SetLibrarySettingsHook([this](CIniFile& ini) { lib.StoreSettings(ini); });
  }
  void TearDown() override {
    env.config().SetLibrarySettingsHook(nullptr);
    lib.Shutdown();
    lib.Unload();
  }
  // Adds a drive with the script and makes it active; returns its index.
  int AddDrive(const std::string& script) {
    static int n = 0;
    const std::string path = env / ("drive" + std::to_string(++n) + ".script");
    WriteFile(path, script);
    const int index = lib.AddImageDrive(path, true);
    EXPECT_GE(index, 0);
    lib.SelectDrive(index);
    return index;
  }
  DR_DriveParams Params() {
    DR_DriveParams p{};
    lib.GetDriveParams(p);
    return p;
  }
  std::string SettingsFile() { return ReadFile(env.config().GetIniFileName()); }

  // A short disc: one track of 300 sectors, then a second one.
  static constexpr const char* kDisc = "track 1 audio 0\ntrack 2 audio 300\nleadout 600\n";

  DiscTestEnvironment env;
  CDreloLibrary& lib = DreloLib();
};

}  // namespace plym::test
