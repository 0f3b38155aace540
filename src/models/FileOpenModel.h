// The multi-file selection dialog of the conversion commands (dialog 611): the listed files of a
// folder (optionally with its sub-folders) with five columns, sorting by a column (again on the
// same column reverses), the option boxes, the stored column widths and sort column, and after
// "Open" the chosen full names with their sub-folders below the start folder.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "pipeline/ConversionFiles.h"

class CIniFile;

class CFileOpenModel {
 public:
  static constexpr int kColumns = 5;  // Filename, Type, Date, Path, Size (MB)
  static constexpr std::array<int, kColumns> kDefaultWidths{123, 49, 104, 152, 61};
  static constexpr int kCaptionSave = 102, kCaptionOpen = 103;

  // Which of the option boxes (and the "Settings" button) the dialog shows.
  struct Shown {
    bool normalize = true, deleteOriginal = true, riffWav = true, keepLayout = true, settings = true;
    bool outputDir = true;  // the folder the outputs go to (the conversions)
  };

  CFileOpenModel(std::string startDirectory, std::string extensions, int captionMode = kCaptionOpen);

  // Column titles (3183, 3195, 3184, 3185, 3186) and whether a column is right-aligned.
  static std::string ColumnTitle(int column);
  static bool RightAligned(int column) { return column == 4; }

  // The directory text; a change refills the list. A folder that does not exist (and is longer
  // than three characters) lists the music folder (or, when there is none, the data folder) instead.
  void SetDirectory(const std::string& directory);
  const std::string& Directory() const { return m_directory; }
  const std::string& ListedDirectory() const { return m_listed; }
  void SetRecursive(bool recursive);
  bool Recursive() const { return m_recursive; }
  const std::string& Extensions() const { return m_extensions; }
  int CaptionMode() const { return m_captionMode; }

  // The rows in display order.
  int RowCount() const { return int(m_rows.size()); }
  const ListedFile& Row(int row) const { return m_rows.at(size_t(row)); }
  std::string CellText(int row, int column) const;

  // Clicking a column: sorts by it, or reverses when it is already the sort column.
  void ClickColumn(int column);
  int SortColumn() const { return m_sortColumn; }
  bool Descending() const { return m_descending; }

  // Column widths and sort column of section "FileOpenDlg" (CLW_0 .. CLW_4, CLW_S).
  void LoadLayout(const CIniFile& ini);
  void StoreLayout(CIniFile& ini) const;
  std::array<int, kColumns> m_columnWidths = kDefaultWidths;

  // Option boxes (values and visibility).
  Shown m_shown;
  bool m_normalize = false, m_deleteOriginal = false, m_riffWav = false, m_keepLayout = false;
  std::string m_outputDir;  // where the outputs go ("CnvOutputDir")

  // "Open": the chosen rows' full names (none when nothing was chosen). Stores the layout and the
  // "FileOpenRecursive" and "KeepDirLayout" settings.
  void Open(const std::vector<int>& selectedRows);
  bool HasFiles() const { return !m_chosen.empty(); }
  const std::vector<std::string>& Chosen() const { return m_chosen; }
  // The chosen name at a 1-based position, which the call advances, and sets to 0 once the last
  // name was returned: for (int p = 1; p != 0;) name = NextFullName(p);
  std::string NextFullName(int& position) const;
  // The sub-folder of a chosen name below the start folder ("" unless "Keep Original Directory
  // Layout" is on).
  std::string SubDirectoryOf(const std::string& fullName) const;
  // The chosen files with the folder they were picked from.
  std::vector<PickedFile> Picked() const;

 private:
  void Refill();
  void Sort();

  std::string m_directory;  // as typed
  std::string m_listed;     // the folder actually listed
  std::string m_extensions;
  int m_captionMode;
  bool m_recursive = false;
  std::vector<ListedFile> m_rows;
  int m_sortColumn = 0;
  bool m_descending = false;
  std::vector<std::string> m_chosen;
};
