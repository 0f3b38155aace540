// The settings sheet: six pages in tabs, OK stores every page that was shown and saves the settings
// file once; Cancel puts the configuration (and the CD reading library's drive records) back as
// they were when the sheet opened, so the settings file stays as it was.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "core/Config.h"
#include "models/settings/PageModel.h"

class CDreloLibrary;

namespace plym::settings {

class CGenericPageModel;
class CFilenamePageModel;
class CDDrivePageModel;
class CEncoderPageModel;
class CLocalCddbPageModel;
class CRemoteCddbPageModel;

enum SheetPage { kGenericPage = 0, kFilenamePage, kCDDrivePage, kEncoderPage, kLocalCddbPage, kRemoteCddbPage };
inline constexpr int kSheetPageCount = 6;
// Start pages of the two commands that open the sheet.
inline constexpr int kSettingsStartPage = kEncoderPage;       // "Settings"
inline constexpr int kCDSettingsStartPage = kCDDrivePage;     // "Configure CD Settings"

struct SheetError {
  int page = 0;
  PageError error;
};

class CConfigSheetModel {
 public:
  CConfigSheetModel(int startPage, CDreloLibrary& library);
  ~CConfigSheetModel();
  CConfigSheetModel(const CConfigSheetModel&) = delete;
  CConfigSheetModel& operator=(const CConfigSheetModel&) = delete;

  std::string Caption() const;
  int StartPage() const { return m_startPage; }
  // The page at a tab; Show() marks it created (its dialog exists from then on).
  CPageModel& Page(int index);
  CPageModel& Show(int index);

  CGenericPageModel& Generic();
  CFilenamePageModel& Filenames();
  CDDrivePageModel& CDDrive();
  CEncoderPageModel& Encoder();
  CLocalCddbPageModel& LocalCddb();
  CRemoteCddbPageModel& RemoteCddb();

  // OK: checks the shown pages; on a problem nothing is stored and the sheet stays open on it.
  // Otherwise stores them (CD Drive, Encoder, Generic, Remote CDDB, Filenames, Local CDDB) and saves
  // the settings file. False when the file could not be written.
  std::optional<SheetError> Ok();
  // The store-all operation; runs once per sheet (the stored flag).
  void StoreAll();
  bool Stored() const { return m_stored; }
  // Cancel: the configuration as it was when the sheet opened.
  void Cancel();

 private:
  int m_startPage;
  CConfig m_configCopy;
  std::string m_fileBefore;
  bool m_fileExisted = false;
  bool m_stored = false;
  std::array<std::unique_ptr<CPageModel>, kSheetPageCount> m_pages;
};

}  // namespace plym::settings
