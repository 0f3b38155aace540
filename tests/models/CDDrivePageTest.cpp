// The CD Drive page over the library double: the ripping-method mapping, the enabling rule, stores
// that keep the bytes the page does not edit, drive changes, the transport change that reloads the
// library, and Cancel putting every record back.
#include <cstdlib>
#include <cstring>

#include "models/SettingsTestSupport.h"
#include "models/settings/CDDrivePage.h"

using namespace plym::settings;

namespace plym::test {
namespace {

using CDDrivePage = SettingsTest;

TEST_F(CDDrivePage, RippingMethodMapsToSecureReadingFlagAndMode) {
  struct Case {
    int index, secure, mode;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 1, 2}, {4, 1, 3}};
  AddDrive(kDisc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    CDDrivePageModel page(lib);
    page.Create();
    ASSERT_TRUE(page.SetValue(kRipMethod, c.index));
    page.Store();
    EXPECT_EQ(Params().bSecureReading, c.secure);
    EXPECT_EQ(Params().nSecureMode, c.mode);
    // A fresh page built from the stored record must map back to the same index.
    CDDrivePageModel again(lib);
    again.Create();
    EXPECT_EQ(again.Value(kRipMethod), c.index);
  }
}

TEST_F(CDDrivePage, JitterRetriesOverlapAndBlockCompareFollowTheMethod) {
  struct Case {
    int method;
    bool jitter;
    bool jitterEnabled, retriesEnabled, overlapEnabled;
  } cases[] = {{0, false, true, true, false}, {0, true, true, true, true}, {2, true, false, false, false},
               {4, false, false, false, false}};
  AddDrive(kDisc);
  for (const Case& c : cases) {
    // The trace label packs both inputs, so 21 means method 2 with jitter correction on.
    SCOPED_TRACE(c.method * 10 + c.jitter);
    CDDrivePageModel page(lib);
    page.Create();
    page.SetValue(kRipMethod, 0);
    page.SetValue(kJitterCorrection, c.jitter);
    // Jitter is set while method 0 still allows it, so after the switch the enabling reflects the
    // method and the jitter value together. Under method 0, overlap and block compare follow
    // jitter; methods 2 and 4 disable all four.
    page.SetValue(kRipMethod, c.method);
    EXPECT_EQ(page.Find(kJitterCorrection)->enabled, c.jitterEnabled);
    EXPECT_EQ(page.Find(kRetries)->enabled, c.retriesEnabled);
    EXPECT_EQ(page.Find(kReadOverlap)->enabled, c.overlapEnabled);
    EXPECT_EQ(page.Find(kBlockCompare)->enabled, c.overlapEnabled);
  }
}

TEST_F(CDDrivePage, StoreWritesTheFieldsAndKeepsEveryOtherByte) {
  AddDrive(kDisc);
  DR_DriveParams before = Params();
  // Filling the reserved areas and the drive table with known bytes lets the checks below see
  // whether Store touched anything it does not edit.
  std::memset(before.reserved320, 0xA5, sizeof before.reserved320);
  std::memset(before.reserved332, 0x5A, sizeof before.reserved332);
  const int32_t table[7] = {19, 3, 2, 0, 1, 130, 1};
  std::memcpy(before.DriveTable, table, sizeof table);
  lib.SetDriveParams(before);

  CDDrivePageModel page(lib);
  page.Create();
  // The drive type shown comes from entry 0 of the drive table, the 19 written above.
  EXPECT_EQ(page.Value(kDriveType), 19);
  const struct {
    int id, value;
  } edits[] = {{kReadSectors, 13}, {kStartOffset, 30}, {kEndOffset, -6}, {kSpeed, 8}, {kSpinUp, 2},
               {kSwapChannels, 1}, {kLockTray, 0},    {kUseCDText, 0},  {kDriveType, 15}};
  for (auto e : edits) ASSERT_TRUE(page.SetValue(e.id, e.value)) << e.id;
  page.SetValue(kJitterCorrection, 1);
  page.SetValue(kReadOverlap, 9);
  page.SetValue(kRetries, 5);
  page.Store();

  DR_DriveParams after = Params();
  EXPECT_EQ(after.nSectorsPerRead, 13);
  EXPECT_EQ(after.nStartOffset, 30);
  EXPECT_EQ(after.nEndOffset, -6);
  EXPECT_EQ(after.nSpeed, 8);
  EXPECT_EQ(after.nSpinUpSeconds, 2);
  EXPECT_EQ(after.bSwapChannels, 1);
  EXPECT_EQ(after.bLockTray, 0);
  EXPECT_EQ(after.bUseCDText, 0);
  EXPECT_EQ(after.bJitterCorrection, 1);
  EXPECT_EQ(after.nReadOverlap, 9);
  EXPECT_EQ(after.nRetries, 5);
  // The drive type edit goes to the drive kind, and entry 0 of the table is left out of the
  // comparison below.
  EXPECT_EQ(lib.GetDriveKind(), 15);
  EXPECT_EQ(std::memcmp(after.reserved320, before.reserved320, sizeof before.reserved320), 0);
  EXPECT_EQ(std::memcmp(after.reserved332, before.reserved332, sizeof before.reserved332), 0);
  EXPECT_EQ(std::memcmp(after.DriveTable + 1, before.DriveTable + 1, 6 * sizeof(int32_t)), 0);
  EXPECT_EQ(std::strcmp(after.DriveName, before.DriveName), 0);
}

TEST_F(CDDrivePage, ChangingTheDriveStoresThePageIntoTheDriveThatWasActive) {
  const int first = AddDrive(kDisc);
  const int second = AddDrive(kDisc);
  lib.SelectDrive(first);
  CDDrivePageModel page(lib);
  page.Create();
  ASSERT_EQ(page.Find(kDriveList)->items.size(), 2u);
  EXPECT_EQ(page.Value(kDriveList), first);
  page.SetValue(kStartOffset, 102);
  // Switching drives stores the page into the first drive and reloads the fields from the second,
  // whose start offset is still 0.
  page.SetValue(kDriveList, second);
  EXPECT_EQ(lib.CurrentDrive(), second);
  EXPECT_EQ(page.Value(kStartOffset), 0);
  page.SetValue(kStartOffset, -48);
  page.Store();
  EXPECT_EQ(Params().nStartOffset, -48);
  lib.SelectDrive(first);
  // The first drive kept the 102 that was on the page when the drive was switched.
  EXPECT_EQ(Params().nStartOffset, 102);
}

TEST_F(CDDrivePage, CancelPutsBackEveryDriveThePageChanged) {
  const int first = AddDrive(kDisc);
  const int second = AddDrive(kDisc);
  lib.SelectDrive(first);
  const DR_DriveParams firstBefore = Params();
  CDDrivePageModel page(lib);
  page.Create();
  page.SetValue(kReadSectors, 99);
  page.SetValue(kDriveList, second);
  page.SetValue(kDriveType, 4);
  page.Store();
  // Even after Store, the restore must bring back the selected drive, every byte of the first
  // drive's record and the second drive's kind of 0.
  page.RestoreLibrary();
  EXPECT_EQ(lib.CurrentDrive(), first);
  const DR_DriveParams firstAfter = Params();
  EXPECT_EQ(std::memcmp(&firstBefore, &firstAfter, sizeof firstBefore), 0);
  lib.SelectDrive(second);
  EXPECT_EQ(lib.GetDriveKind(), 0);
}

TEST_F(CDDrivePage, TheTransportBoxReloadsTheLibraryOnASystemDrive) {
  const std::string script = env / "system.script";
  WriteFile(script, std::string("systemdrive\n") + kDisc);
  // The double reads this variable when it starts, so the library is shut down and restarted to
  // pick up the system drive script.
  setenv("PLYM_DRELO_SCRIPT", script.c_str(), 1);
  lib.Shutdown();
  ASSERT_EQ(lib.Startup(env.config().GetIniFileName()), DR_OK);
  CDDrivePageModel page(lib);
  page.Create();
  EXPECT_TRUE(page.Find(kNativeLibrary)->enabled);
  EXPECT_EQ(page.Value(kNativeLibrary), 1);
  // Turning the box off rewrites the settings file and reloads the library, which then reads
  // transport 0 (ASPI) back from that file.
  ASSERT_TRUE(page.SetValue(kNativeLibrary, 0));
  // The variable is cleared once the reload has happened, so later tests start from a plain
  // library.
  unsetenv("PLYM_DRELO_SCRIPT");
  EXPECT_TRUE(page.WroteSettingsFile());
  EXPECT_EQ(lib.GetTransport(), DR_TRANSPORT_ASPI);  // the reloaded library read it from the file
  EXPECT_NE(SettingsFile().find("[DreloScript]\nTransport=0"), std::string::npos) << SettingsFile();
  EXPECT_EQ(page.Value(kNativeLibrary), 0);
  EXPECT_EQ(page.Find(kDriveList)->items.size(), 1u);

  // An image has one way in: the box is off limits.
  AddDrive(kDisc);
  CDDrivePageModel imagePage(lib);
  imagePage.Create();
  EXPECT_FALSE(imagePage.Find(kNativeLibrary)->enabled);
}

TEST_F(CDDrivePage, DefaultsFillTheFieldsOnly) {
  AddDrive(kDisc);
  const DR_DriveParams before = Params();
  CDDrivePageModel page(lib);
  page.Create();
  // Defaults changes only the values on the page; the check at the end shows that the drive record
  // is untouched.
  page.Defaults();
  EXPECT_EQ(page.Value(kReadSectors), 26);
  EXPECT_EQ(page.Value(kReadOverlap), 7);
  EXPECT_EQ(page.Value(kRipMethod), 0);
  EXPECT_EQ(page.Value(kEjectWhenFinished), 1);
  EXPECT_TRUE(page.Find(kRetries)->enabled);
  const DR_DriveParams after = Params();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

}  // namespace
}  // namespace plym::test
