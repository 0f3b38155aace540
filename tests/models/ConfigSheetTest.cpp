// The settings sheet: its tabs and start pages, OK storing the shown pages once, and Cancel leaving
// the settings file and the library's drive records as they were.
#include <cstring>

#include "core/Language.h"
#include "models/SettingsTestSupport.h"
#include "models/settings/CDDrivePage.h"
#include "models/settings/ConfigSheet.h"
#include "models/settings/EncoderPage.h"
#include "models/settings/FilenamePage.h"
#include "models/settings/GenericPage.h"
#include "models/settings/RemoteCddbPage.h"

using namespace plym::settings;

namespace plym::test {
namespace {

using ConfigSheet = SettingsTest;

// Built with kSettingsStartPage, the sheet starts on tab 3; built with kCDSettingsStartPage, it
// starts on tab 2. No page is created until it is shown.
TEST_F(ConfigSheet, SixTabsInOrderStartingWhereTheCommandAsks) {
  CConfigSheetModel settings(kSettingsStartPage, lib);
  EXPECT_EQ(settings.StartPage(), 3);
  EXPECT_EQ(settings.Caption(), "Plym Audio CD Ripper Settings");
  // The expected title string ID and dialog ID of each tab, index for index with Page(i).
  const int titles[] = {3211, 3214, 3209, 3210, 3212, 3213};
  const int dialogs[] = {1540, 3060, 3035, 1538, 3066, 1539};
  for (int i = 0; i < kSheetPageCount; ++i) {
    EXPECT_EQ(settings.Page(i).Title(), GetString(titles[i])) << i;
    EXPECT_EQ(settings.Page(i).DialogId(), dialogs[i]) << i;
    EXPECT_FALSE(settings.Page(i).IsCreated());
  }
  CConfigSheetModel cd(kCDSettingsStartPage, lib);
  EXPECT_EQ(cd.StartPage(), 2);
}

TEST_F(ConfigSheet, CancelLeavesTheSettingsFileAndTheDrivesAsTheyWere) {
  const int first = AddDrive(kDisc);
  const int second = AddDrive(kDisc);
  lib.SelectDrive(first);
  // Saving first makes the file on disk match memory, so any change that Cancel fails to undo
  // shows up as a difference from before.
  env.config().Save();
  const std::string before = SettingsFile();
  // Read while the first drive is selected, so firstBefore holds that drive's parameters.
  const DR_DriveParams firstBefore = Params();

  CConfigSheetModel sheet(kCDSettingsStartPage, lib);
  // Every page is shown, so the immediate stores and the Cancel undo of every page are exercised.
  for (int i = 0; i < kSheetPageCount; ++i) sheet.Show(i);
  sheet.Generic().SetValue(kId3Version, 0);  // stored at once
  sheet.Encoder().SetValue(kEncoderList, 3);
  sheet.Encoder().SetValue(kPlymDefaults, 1);  // written at once
  sheet.CDDrive().SetValue(kStartOffset, 40);
  sheet.CDDrive().SetValue(kDriveList, second);  // stores into the first drive
  sheet.RemoteCddb().Click(kAddSite);
  sheet.Filenames().SetText(kFileFormat, "%1/%4");
  // Confirms that the immediate store happened, so the later ID3Version check proves Cancel
  // restored the value rather than that it never changed.
  ASSERT_NE(env.config().ID3Version, 2);
  sheet.Cancel();

  EXPECT_EQ(SettingsFile(), before);
  EXPECT_EQ(env.config().ID3Version, 2);
  // Back to two sites: the one added by kAddSite is dropped.
  EXPECT_EQ(env.config().Sites().GetCount(), 2);
  EXPECT_EQ(env.config().Ini().GetValue("General", "PlymDefault", 0), 0);
  EXPECT_EQ(lib.CurrentDrive(), first);
  const DR_DriveParams firstAfter = Params();
  // A byte comparison of the whole parameter struct catches any field changed by the offset edit
  // or the drive switch.
  EXPECT_EQ(std::memcmp(&firstBefore, &firstAfter, sizeof firstBefore), 0);
  // Nothing of the sheet is left in memory either.
  env.config().Save();
  EXPECT_EQ(SettingsFile(), before);
}

TEST_F(ConfigSheet, OkStoresTheShownPagesOnceAndSavesTheFile) {
  AddDrive(kDisc);
  CConfigSheetModel sheet(kSettingsStartPage, lib);
  sheet.Show(kEncoderPage);
  sheet.Show(kGenericPage);
  sheet.Generic().SetText(kTagComment, "from the sheet");
  sheet.Filenames().SetText(kFileFormat, "%2 %4");  // never shown: not stored
  // Ok returns an empty result when every shown page validates, and the sheet then stores the
  // pages and saves the file.
  ASSERT_FALSE(sheet.Ok());
  EXPECT_TRUE(sheet.Stored());
  const std::string file = SettingsFile();
  EXPECT_NE(file.find("ID3Comment=from the sheet"), std::string::npos);
  // The Filenames page was never shown, so the file keeps "%7-%4" and not the typed "%2 %4".
  EXPECT_NE(file.find("FileFormatString=%7-%4"), std::string::npos);
  EXPECT_NE(file.find("[EncoderSetting_00]"), std::string::npos);

  // Later apply calls of the pages do nothing.
  env.config().ID3Comment = "changed since";
  // A second store after Ok must not overwrite the value changed since.
  sheet.StoreAll();
  EXPECT_EQ(env.config().ID3Comment, "changed since");
}

TEST_F(ConfigSheet, ARangeErrorKeepsTheSheetOpenOnItsPage) {
  AddDrive(kDisc);
  env.config().Save();
  const std::string before = SettingsFile();
  CConfigSheetModel sheet(kCDSettingsStartPage, lib);
  sheet.Show(kCDDrivePage);
  sheet.Show(kGenericPage);
  sheet.Generic().SetValue(kHNormFactor, 0);
  sheet.CDDrive().SetValue(kReadSectors, 0);
  // Both shown pages hold an out-of-range value, and Ok reports one error at a time.
  auto error = sheet.Ok();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->page, kGenericPage);
  EXPECT_EQ(error->error.field, kHNormFactor);
  // Nothing is stored or saved while any error remains.
  EXPECT_FALSE(sheet.Stored());
  EXPECT_EQ(SettingsFile(), before);
  sheet.Generic().SetValue(kHNormFactor, 50);
  // With the Generic value fixed, the next Ok reports the error on the CD drive page.
  error = sheet.Ok();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->page, kCDDrivePage);
  EXPECT_EQ(error->error.message, "Please enter an integer between 1 and 256.");
}

}  // namespace
}  // namespace plym::test
