/*
 * Runs the six-page settings sheet with commit-or-rollback behaviour. The constructor keeps a copy
 * of the configuration and the raw settings file bytes, and builds one model per page. A page
 * counts only after Show creates it. Ok validates created pages in index order and stops at the
 * first error. Otherwise StoreAll stores them in kStoreOrder and saves once, and changes still
 * pending after the save are reported as a write failure. Cancel restores the drive records, the
 * configuration copy and the file bytes.
 */
#include "models/settings/ConfigSheet.h"

#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/Language.h"
#include "models/settings/CDDrivePage.h"
#include "models/settings/EncoderPage.h"
#include "models/settings/FilenamePage.h"
#include "models/settings/GenericPage.h"
#include "models/settings/LocalCddbPage.h"
#include "models/settings/RemoteCddbPage.h"

namespace plym::settings {

namespace {
// The order in which OK stores the pages.
constexpr SheetPage kStoreOrder[] = {kCDDrivePage, kEncoderPage, kGenericPage, kRemoteCddbPage, kFilenamePage,
                                     kLocalCddbPage};
}  // namespace

// An out-of-range start page falls back to the Encoder page (kSettingsStartPage).
CConfigSheetModel::CConfigSheetModel(int startPage, CDreloLibrary& library)
    : m_startPage(startPage >= 0 && startPage < kSheetPageCount ? startPage : kSettingsStartPage),
      m_configCopy(Config()) {
  // The file's bytes are kept so Cancel can write them back exactly. A failed read marks the file
  // as absent, and Cancel then deletes it.
  m_fileExisted = plym::ReadWholeFile(Config().GetIniFileName(), m_fileBefore);
  m_pages[kGenericPage] = std::make_unique<CGenericPageModel>();
  m_pages[kFilenamePage] = std::make_unique<CFilenamePageModel>();
  m_pages[kCDDrivePage] = std::make_unique<CDDrivePageModel>(library);
  m_pages[kEncoderPage] = std::make_unique<CEncoderPageModel>();
  m_pages[kLocalCddbPage] = std::make_unique<CLocalCddbPageModel>();
  m_pages[kRemoteCddbPage] = std::make_unique<CRemoteCddbPageModel>();
}

CConfigSheetModel::~CConfigSheetModel() = default;

std::string CConfigSheetModel::Caption() const { return GetString(3174); }

// at() throws std::out_of_range for an index outside 0..5.
CPageModel& CConfigSheetModel::Page(int index) { return *m_pages.at(size_t(index)); }

CPageModel& CConfigSheetModel::Show(int index) {
  CPageModel& page = Page(index);
  page.Create();
  return page;
}

// The casts hold because the constructor puts exactly this type in each slot.
CGenericPageModel& CConfigSheetModel::Generic() { return static_cast<CGenericPageModel&>(Page(kGenericPage)); }
CFilenamePageModel& CConfigSheetModel::Filenames() { return static_cast<CFilenamePageModel&>(Page(kFilenamePage)); }
CDDrivePageModel& CConfigSheetModel::CDDrive() { return static_cast<CDDrivePageModel&>(Page(kCDDrivePage)); }
CEncoderPageModel& CConfigSheetModel::Encoder() { return static_cast<CEncoderPageModel&>(Page(kEncoderPage)); }
CLocalCddbPageModel& CConfigSheetModel::LocalCddb() {
  return static_cast<CLocalCddbPageModel&>(Page(kLocalCddbPage));
}
CRemoteCddbPageModel& CConfigSheetModel::RemoteCddb() {
  return static_cast<CRemoteCddbPageModel&>(Page(kRemoteCddbPage));
}

std::optional<SheetError> CConfigSheetModel::Ok() {
  // Only created pages are checked, in index order. The first error returns with its page index
  // and nothing is stored.
  for (int i = 0; i < kSheetPageCount; ++i)
    if (m_pages[size_t(i)]->IsCreated())
      if (auto error = m_pages[size_t(i)]->Validate()) return SheetError{i, *error};
  StoreAll();
  // Changes still pending after the save mean the write failed. Page -1 marks the error as
  // belonging to the whole sheet.
  if (Config().Ini().HasPendingChanges())
    return SheetError{-1, {0, "The settings could not be written to " + Config().GetIniFileName()}};
  return std::nullopt;
}

void CConfigSheetModel::StoreAll() {
  // A second call does nothing, so the file is saved at most once per sheet.
  if (m_stored) return;
  for (SheetPage p : kStoreOrder)
    if (m_pages[p]->IsCreated()) m_pages[p]->Store();
  Config().Save();
  m_stored = true;
}

void CConfigSheetModel::Cancel() {
  // RestoreLibrary does nothing if the drive page was never created. The configuration copy is put
  // back after it.
  CDDrive().RestoreLibrary();
  Config() = m_configCopy;
  // Reloading the CD reading library saves the settings; the file goes back to what it was.
  if (CDDrive().WroteSettingsFile()) {
    // The old contents go back atomically with mode 0600. If there was no file before, the one
    // written by the reload is removed.
    if (m_fileExisted) plym::WriteFileAtomically(Config().GetIniFileName(), m_fileBefore, 0600);
    else unlink(Config().GetIniFileName().c_str());
  }
}

}  // namespace plym::settings
