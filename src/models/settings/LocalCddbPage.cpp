/*
 * Loads the local CDDB folders, file layout and save options from the config into fields, and
 * writes them back in Store; Defaults only resets the fields. The two layout buttons share radio
 * group 1, so choosing one through SetValue clears the other.
 */
#include "models/settings/LocalCddbPage.h"

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"

namespace plym::settings {

CLocalCddbPageModel::CLocalCddbPageModel() : CPageModel(kDialog, GetString(3212)) {
  const CConfig& c = Config();
  Add(GroupField(1701, "Folders"));
  Add(FolderField(kCddbPath, "CDDB Path", "cddb-path")).text = c.CDDBPath;
  Add(FolderField(kWinampPath, "Winamp in_cdda.cdb path (Winamp 2.78 format)", "winamp-path")).text = c.WinampDBPath;
  Add(GroupField(1702, "Layout"));
  // Each button is checked only when LocalCDDBType matches it, so any other stored type leaves
  // both unchecked.
  Add(RadioField(kWindowsFormat, "Windows-format CDDB files (several discs per file)", 1)).value = c.LocalCDDBType == 0;
  Add(RadioField(kUnixFormat, "Unix-format CDDB files (one file per disc)", 1, "unix-format")).value = c.LocalCDDBType == 1;
  Add(CheckField(kLongDirNames, "Use Long Directory Names", "long-names")).value = c.CDBBLongDirNames != 0;
  Add(CheckField(kDosTextFiles, "Write text files with CR LF line ends", "dos-text")).value = c.CDDBWriteAsDosFile != 0;
  Add(GroupField(1703, "Saving albums"));
  Add(CheckField(kSaveToCDPlayer, "Store in CDPlayer.ini File", "save-cdplayer")).value = c.SaveToCDPlayer != 0;
  Add(CheckField(kSaveToLocalCddb, "Store in local CDDB", "save-local")).value = c.SaveToLocalCDDB != 0;
}

void CLocalCddbPageModel::Store() {
  CConfig& c = Config();
  // Both paths pass through WithTrailingSlash before reaching the config.
  c.CDDBPath = WithTrailingSlash(Text(kCddbPath));
  c.WinampDBPath = WithTrailingSlash(Text(kWinampPath));
  // A type outside 0/1 (edited by hand) stays as it is until a button is chosen.
  if (Value(kWindowsFormat)) c.LocalCDDBType = 0;
  if (Value(kUnixFormat)) c.LocalCDDBType = 1;
  c.SaveToCDPlayer = Value(kSaveToCDPlayer);
  c.SaveToLocalCDDB = Value(kSaveToLocalCddb);
  c.CDBBLongDirNames = Value(kLongDirNames);
  c.CDDBWriteAsDosFile = Value(kDosTextFiles);
}

void CLocalCddbPageModel::Defaults() {
  // The default CDDB folder is a folder under the application path, given with its trailing slash.
  F(kCddbPath).text = Config().GetAppPath() + "/LocalCDDB/";
  F(kWinampPath).text.clear();
  // Assigned directly, so the radio group rule of SetValue does not apply; these lines set exactly
  // one button.
  F(kWindowsFormat).value = 1;
  F(kUnixFormat).value = 0;
  F(kSaveToCDPlayer).value = 0;
  F(kSaveToLocalCddb).value = 1;
  F(kLongDirNames).value = 1;
  F(kDosTextFiles).value = 0;
}

}  // namespace plym::settings
