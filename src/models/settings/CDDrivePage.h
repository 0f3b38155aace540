// The "CD Drive" settings page: the active drive's parameter record in the CD reading library
// (bytes the page does not edit go back unchanged), its drive type and transport, and two settings
// of the rip. Drive changes store the page into the drive that was active.
#pragma once
#include <string>
#include <vector>

#include "Drelo.h"
#include "models/settings/PageModel.h"

class CDreloLibrary;

namespace plym::settings {

enum CDDriveControl {
  kDriveList = 1020,
  kReadSectors = 1021,
  kReadOverlap = 1022,
  kBlockCompare = 1023,
  kStartOffset = 1007,
  kEndOffset = 1008,
  kSpeed = 1028,
  kSpinUp = 1029,
  kRetries = 1024,
  kDriveType = 1072,
  kRipMethod = 1073,
  kSwapChannels = 1078,
  kJitterCorrection = 1085,
  kLockTray = 1152,
  kUseCDText = 1153,
  kNativeLibrary = 1086,
  kEjectWhenFinished = 1150,
  kSelectAllTracks = 1151,
  kAutoDetect = 1092,
  kDetectOffset = 1093,
};

inline constexpr int kCustomDriveType = 19;

// The "Ripping Method" list and the record's secure-reading fields: shown index = flag + mode.
int RipMethodIndex(const DR_DriveParams& params);
void SetRipMethod(DR_DriveParams& params, int index);

class CDDrivePageModel : public CPageModel {
 public:
  static constexpr int kDialog = 3035;
  explicit CDDrivePageModel(CDreloLibrary& library);
  void Store() override;
  void Defaults() override;
  // Reads the active drive again (after the auto-detection, or a change made elsewhere).
  void Refresh() override { Load(); }

  // The drive auto-detection ended; on OK the drive type becomes "Custom".
  void AutoDetectDone(bool ok);
  // "Detect read offset" ended with an offset chosen: it becomes the start and end offset.
  void OffsetDetected(int offset);
  // Cancel of the sheet: every drive the page changed gets its record, type and the transport back.
  void RestoreLibrary();
  // True when the page made the library write the settings file (the transport change reloads it).
  bool WroteSettingsFile() const { return m_wroteFile; }

 protected:
  void OnCreate() override;
  void OnChanged(int id) override;
  PageAction OnClicked(int id) override;

 private:
  struct DriveSnapshot {
    std::string name;
    DR_DriveParams params;
    int kind;
  };
  void FillDriveList();
  void Load();
  void StoreIntoActiveDrive();
  void ApplyEnablingRule();
  void ReloadLibrary();

  CDreloLibrary& m_lib;
  std::vector<DriveSnapshot> m_original;
  int m_originalActive = -1;
  int m_originalTransport = 0;
  bool m_wroteFile = false;
};

}  // namespace plym::settings
