/*
 * Models the CD Drive settings page on top of the CD reading library's per-drive records. OnCreate
 * snapshots each readable drive's record and kind, plus the active drive and transport, for
 * Cancel, then fills the drive list and loads the active drive. Load copies the record into fields
 * and sets enabling. StoreIntoActiveDrive rereads the record and overwrites only the page's
 * fields. Choosing another drive first stores into the old one. Toggling the transport reloads the
 * library through ReloadLibrary, which writes the settings file and flags it. RestoreLibrary
 * matches snapshots to drives by name.
 */
#include "models/settings/CDDrivePage.h"

#include <algorithm>
#include <cstring>

#include "core/Config.h"
#include "core/Language.h"
#include "disc/DreloLibrary.h"

namespace plym::settings {

namespace {

// The index is the drive kind number. There are 20 entries, so "Custom" sits at 19, which is
// kCustomDriveType.
const std::vector<std::string> kDriveTypes = {
    "Generic", "Toshiba", "Toshiba (new)", "IBM",     "NEC",   "DEC",          "IMS",
    "Kodak",   "Ricoh",   "HP",            "Philips", "Plasmon", "Grundig CD-R,", "Mitsumi CD-R",
    "Plextor", "Sony",    "Yamaha",        "NRC",     "IMS CDD-5", "Custom"};

// The shown index maps to the record's secure-reading flag and mode through RipMethodIndex and
// SetRipMethod.
const std::vector<std::string> kRipMethods = {"Standard", "Paranoia, Overlap Only", "Paranoia, No Verify",
                                              "Paranoia, No scratch repair", "Paranoia, Full"};

// A number field whose valid range equals its input range, with an optional suffix shown after it.
Field Number(int id, std::string label, int min, int max, std::string key, std::string suffix = {}) {
  Field f = NumberField(id, std::move(label), min, max, std::move(key));
  f.validMin = min;
  f.validMax = max;
  f.suffix = std::move(suffix);
  return f;
}

}  // namespace

// Index = flag + mode, clamped to 0..4. Flag 1 with mode 2 gives 3, "Paranoia, No scratch repair".
// Flag 0 with mode 0 gives 0, "Standard".
int RipMethodIndex(const DR_DriveParams& p) {
  return std::clamp((p.bSecureReading ? 1 : 0) + p.nSecureMode, 0, int(kRipMethods.size()) - 1);
}

// The inverse: 0 gives flag 0 and mode 0; 3 gives flag 1 and mode 2.
void SetRipMethod(DR_DriveParams& p, int index) {
  p.bSecureReading = index > 0 ? 1 : 0;
  p.nSecureMode = index - p.bSecureReading;
}

CDDrivePageModel::CDDrivePageModel(CDreloLibrary& library) : CPageModel(kDialog, GetString(3209)), m_lib(library) {
  Add(GroupField(1701, "Drive"));
  Add(ComboField(kDriveList, "CD-Rom", {}));
  Add(ComboField(kDriveType, "CD-ROM Drive Type", kDriveTypes, "drive-type"));
  Add(ButtonField(kAutoDetect, "Auto-Detect")).joinRow = true;
  Add(ComboField(kRipMethod, "Ripping Method", kRipMethods, "method"));
  Add(GroupField(1702, "Reading"));
  Add(Number(kReadSectors, "Read Sectors", 1, 256, "sectors"));
  Add(Number(kReadOverlap, "Read Overlap", 0, 256, "overlap"));
  Add(Number(kBlockCompare, "Block Compare", 0, 256, "block-compare"));
  Add(Number(kStartOffset, "Start Offset (samples)", -99999, 99999, "start-offset"));
  Add(Number(kEndOffset, "End Offset (samples)", -99999, 99999, "end-offset"));
  Field& detect = Add(ButtonField(kDetectOffset, "Detect read offset"));
  detect.joinRow = true;
  detect.tooltip = "Finds the drive's read offset from the audio CD in the drive, when the AccurateRip database knows it";
  Add(Number(kSpeed, "CD Speed", 0, 100, "speed", "x (0 = fastest)"));
  Add(Number(kSpinUp, "Spin up time (sec)", 0, 60, "spin-up"));
  Add(Number(kRetries, "Number of Retries", 0, 100, "retries"));
  Add(GroupField(1703, "Options", 1));
  Add(CheckField(kSwapChannels, "Swap Left and Right Channels", "swap"));
  Add(CheckField(kJitterCorrection, "Enable Jitter Correction", "jitter"));
  Add(CheckField(kLockTray, "Lock CD during extraction", "lock"));
  Add(CheckField(kUseCDText, "Use CD-Text (if available)", "cdtext"));
  Field& native = Add(CheckField(kNativeLibrary, "Use Native SCSI library", "native"));
  native.tooltip = "Checked: the drive is read with SCSI commands (SG_IO); unchecked: with the kernel's CD-ROM calls";
  Add(CheckField(kEjectWhenFinished, "Eject CD when ripping has been completed", "eject"));
  Add(CheckField(kSelectAllTracks, "Select All CD Tracks (by default)", "select-all"));
}

void CDDrivePageModel::OnCreate() {
  // What Cancel puts back.
  m_originalActive = m_lib.CurrentDrive();
  m_originalTransport = m_lib.GetTransport();
  // Each drive is selected in turn so its record can be read. A drive whose select or read fails
  // gets no snapshot, so Cancel leaves it alone.
  for (int i = 0; i < m_lib.DriveCount(); ++i) {
    DriveSnapshot s{};
    if (m_lib.SelectDrive(i) != DR_OK || m_lib.GetDriveParams(s.params) != DR_OK) continue;
    s.name.assign(s.params.DriveName, strnlen(s.params.DriveName, sizeof s.params.DriveName));
    s.kind = m_lib.GetDriveKind();
    m_original.push_back(s);
  }
  // The loop leaves the last drive selected, so the original is selected again. With -1 (no drive)
  // the selection is left as it is.
  if (m_originalActive >= 0) m_lib.SelectDrive(m_originalActive);
  FillDriveList();
  Load();
}

void CDDrivePageModel::FillDriveList() {
  std::vector<std::string> names;
  const int active = m_lib.CurrentDrive();
  for (int i = 0; i < m_lib.DriveCount(); ++i) names.push_back(m_lib.DriveName(i));
  if (active >= 0) m_lib.SelectDrive(active);
  SetItems(kDriveList, names);
  // The list shows the active drive's index, or -1 when there is none.
  F(kDriveList).value = active;
}

void CDDrivePageModel::Load() {
  DR_DriveParams p{};
  // When no record can be read, the fields show the zeroed record and the drive controls are
  // disabled below.
  const bool haveDrive = m_lib.GetDriveParams(p) == DR_OK;
  F(kReadSectors).value = p.nSectorsPerRead;
  F(kReadOverlap).value = p.nReadOverlap;
  F(kBlockCompare).value = p.nBlockCompare;
  F(kStartOffset).value = p.nStartOffset;
  F(kEndOffset).value = p.nEndOffset;
  F(kSpeed).value = p.nSpeed;
  F(kSpinUp).value = p.nSpinUpSeconds;
  F(kRetries).value = p.nRetries;
  F(kJitterCorrection).value = p.bJitterCorrection != 0;
  F(kSwapChannels).value = p.bSwapChannels != 0;
  F(kLockTray).value = p.bLockTray != 0;
  F(kUseCDText).value = p.bUseCDText != 0;
  F(kRipMethod).value = RipMethodIndex(p);
  const int kind = m_lib.GetDriveKind();
  // A kind outside the table shows as Generic (0).
  F(kDriveType).value = kind >= 0 && kind < int(kDriveTypes.size()) ? kind : 0;
  F(kNativeLibrary).value = m_lib.GetTransport() == DR_TRANSPORT_NATIVE;
  const CConfig& c = Config();
  F(kEjectWhenFinished).value = c.EjectWhenFinished != 0;
  F(kSelectAllTracks).value = c.SelectAllCDTracks != 0;
  // A disc image has one way in; a system drive can be reached with SCSI commands or the kernel's calls.
  const int active = m_lib.CurrentDrive();
  Enable(kNativeLibrary, haveDrive && active >= 0 && !m_lib.IsImageDrive(active));
  // Jitter correction, retries, overlap and block compare are left out here. ApplyEnablingRule
  // sets them next, and it reads the rip method's enabled state set here.
  for (int id : {kDriveType, kAutoDetect, kDetectOffset, kRipMethod, kReadSectors, kStartOffset, kEndOffset, kSpeed, kSpinUp,
                 kSwapChannels, kLockTray, kUseCDText})
    Enable(id, haveDrive);
  ApplyEnablingRule();
}

void CDDrivePageModel::ApplyEnablingRule() {
  // Jitter correction and retries need the Standard method with its combo enabled; overlap and
  // block compare also need jitter correction checked. With no drive the combo is disabled, so all
  // four go off.
  const bool standard = Value(kRipMethod) == 0 && Find(kRipMethod)->enabled;
  Enable(kJitterCorrection, standard);
  Enable(kRetries, standard);
  Enable(kReadOverlap, standard && Value(kJitterCorrection));
  Enable(kBlockCompare, standard && Value(kJitterCorrection));
}

void CDDrivePageModel::StoreIntoActiveDrive() {
  DR_DriveParams p{};
  // Without a readable record nothing is stored, not even the transport or kind.
  if (m_lib.GetDriveParams(p) != DR_OK) return;
  p.nSectorsPerRead = Value(kReadSectors);
  p.nReadOverlap = Value(kReadOverlap);
  p.nBlockCompare = Value(kBlockCompare);
  p.nStartOffset = Value(kStartOffset);
  p.nEndOffset = Value(kEndOffset);
  p.nSpeed = Value(kSpeed);
  p.nSpinUpSeconds = Value(kSpinUp);
  p.nRetries = Value(kRetries);
  p.bJitterCorrection = Value(kJitterCorrection);
  p.bSwapChannels = Value(kSwapChannels);
  p.bLockTray = Value(kLockTray);
  p.bUseCDText = Value(kUseCDText);
  // max guards the -1 of a combo with no selection, which stores Standard.
  SetRipMethod(p, std::max(0, Value(kRipMethod)));
  m_lib.SetTransport(Value(kNativeLibrary) ? DR_TRANSPORT_NATIVE : DR_TRANSPORT_ASPI);
  m_lib.SetDriveParams(p);
  m_lib.SetDriveKind(std::max(0, Value(kDriveType)));
}

void CDDrivePageModel::Store() {
  if (!IsCreated()) return;
  StoreIntoActiveDrive();
  CConfig& c = Config();
  c.EjectWhenFinished = Value(kEjectWhenFinished);
  // A page that was never created stores nothing, so its unloaded fields never overwrite the
  // settings.
  c.SelectAllCDTracks = Value(kSelectAllTracks);
}

void CDDrivePageModel::OnChanged(int id) {
  switch (id) {
    case kDriveList: {
      const int chosen = Value(kDriveList);
      // No selection, or reselecting the current drive, does nothing. Otherwise the edits go into
      // the old drive before the switch, so they are not lost.
      if (chosen < 0 || chosen == m_lib.CurrentDrive()) return;
      StoreIntoActiveDrive();
      m_lib.SelectDrive(chosen);
      Load();
      break;
    }
    case kRipMethod:
    case kJitterCorrection:
      ApplyEnablingRule();
      break;
    case kNativeLibrary:
      ReloadLibrary();
      break;
    default:
      break;
  }
}

void CDDrivePageModel::ReloadLibrary() {
  m_lib.SetTransport(Value(kNativeLibrary) ? DR_TRANSPORT_NATIVE : DR_TRANSPORT_ASPI);
  // Writes the settings, with the new transport, to the configuration's INI before the library at
  // the same path is loaded again.
  m_lib.StoreSettings(Config().Ini());
  const std::string path = m_lib.Path();
  LoadDreloLibrary(path);
  // Tells Cancel that the settings file must be put back.
  m_wroteFile = true;
  // The library falls back when it cannot use the chosen way.
  F(kNativeLibrary).value = m_lib.GetTransport() == DR_TRANSPORT_NATIVE;
  // Refilled because the reloaded library's drive list may differ.
  FillDriveList();
}

void CDDrivePageModel::AutoDetectDone(bool ok) {
  if (!ok) return;
  Load();
  // Load shows the record the auto-detection wrote. The type field then shows Custom (19), which
  // reaches the library only on Store.
  F(kDriveType).value = kCustomDriveType;
}

void CDDrivePageModel::OffsetDetected(int offset) {
  F(kStartOffset).value = offset;
  // One detected offset fills both the start and the end offset.
  F(kEndOffset).value = offset;
}

PageAction CDDrivePageModel::OnClicked(int id) {
  // The buttons return an action for the sheet to run. Other ids give an empty action.
  if (id == kAutoDetect) return PageAction::Of(PageAction::Kind::AutoDetect);
  if (id == kDetectOffset) return PageAction::Of(PageAction::Kind::DetectOffset);
  return {};
}

void CDDrivePageModel::RestoreLibrary() {
  if (!IsCreated()) return;
  // Snapshots are matched by drive name, not index, since a library reload may reorder drives.
  // Drives without a snapshot are left as they are.
  for (int i = 0; i < m_lib.DriveCount(); ++i) {
    const std::string name = m_lib.DriveName(i);
    for (const DriveSnapshot& s : m_original) {
      if (s.name != name) continue;
      m_lib.SelectDrive(i);
      m_lib.SetDriveParams(s.params);
      m_lib.SetDriveKind(s.kind);
    }
  }
  // The original drive is reselected only if its index still exists.
  if (m_originalActive >= 0 && m_originalActive < m_lib.DriveCount()) m_lib.SelectDrive(m_originalActive);
  m_lib.SetTransport(m_originalTransport);
}

// Only sets field values; nothing reaches the library until Store. With Standard and jitter
// correction off, the rule at the end disables overlap and block compare.
void CDDrivePageModel::Defaults() {
  F(kDriveType).value = 0;
  F(kRipMethod).value = 0;
  F(kReadSectors).value = 26;
  F(kReadOverlap).value = 7;
  F(kBlockCompare).value = 1;
  for (int id : {kStartOffset, kEndOffset, kSpeed, kSpinUp, kRetries}) F(id).value = 0;
  F(kJitterCorrection).value = 0;
  F(kSwapChannels).value = 0;
  for (int id : {kEjectWhenFinished, kSelectAllTracks, kLockTray, kUseCDText, kNativeLibrary}) F(id).value = 1;
  ApplyEnablingRule();
}

}  // namespace plym::settings
