/*
 * Holds the rows and options of a file-picking dialog. The constructor reads the recursive and
 * keep-layout settings from Config, then SetDirectory calls Refill, which lists the folder with
 * ListFiles and sorts the rows by the current column. ClickColumn and LoadLayout change the sort
 * column or direction and re-sort m_rows in place, and CellText reads rows in that order. Open
 * copies the selected rows' full names into m_chosen and writes the layout and options back to
 * Config; NextFullName, SubDirectoryOf and Picked then read those names against the folder
 * actually listed.
 */
#include "models/FileOpenModel.h"

#include <algorithm>

#include "core/Config.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/TextUtil.h"

namespace {

constexpr const char* kSection = "FileOpenDlg";
// Indexed by column number; ColumnTitle checks the range before indexing, so any other column gets
// an empty title.
constexpr int kTitleIds[CFileOpenModel::kColumns] = {3183, 3195, 3184, 3185, 3186};

}  // namespace

CFileOpenModel::CFileOpenModel(std::string startDirectory, std::string extensions, int captionMode)
    : m_extensions(std::move(extensions)), m_captionMode(captionMode) {
  // Read before SetDirectory so that the first Refill already lists recursively when the stored
  // setting asks for it.
  m_recursive = Config().FileOpenRecursive != 0;
  m_keepLayout = Config().KeepDirLayout != 0;
  SetDirectory(startDirectory);
}

std::string CFileOpenModel::ColumnTitle(int column) {
  return column >= 0 && column < kColumns ? GetString(kTitleIds[column]) : std::string();
}

void CFileOpenModel::SetDirectory(const std::string& directory) {
  m_directory = directory;
  Refill();
}

void CFileOpenModel::SetRecursive(bool recursive) {
  m_recursive = recursive;
  Refill();
}

void CFileOpenModel::Refill() {
  std::string dir = m_directory;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!plym::IsDirectory(dir) && dir.size() > 3)
    dir = plym::IsDirectory(plym::GetMusicDir()) ? plym::GetMusicDir() : plym::GetAppPath();
  // m_listed can differ from m_directory after the fallback; SubDirectoryOf and Picked work from
  // m_listed.
  m_listed = dir;
  m_rows = plym::IsDirectory(dir) ? ListFiles(dir, m_extensions, m_recursive) : std::vector<ListedFile>{};
  Sort();
}

std::string CFileOpenModel::CellText(int row, int column) const {
  const ListedFile& f = Row(row);
  switch (column) {
    case 0: return f.name;
    case 1: return f.type;
    case 2: return f.DateText();
    case 3: return f.directory;
    case 4: return f.SizeText();
    default: return {};
  }
}

void CFileOpenModel::ClickColumn(int column) {
  if (column < 0 || column >= kColumns) return;
  if (column == m_sortColumn) {
    m_descending = !m_descending;
  } else {
    m_sortColumn = column;
    m_descending = false;
  }
  Sort();
}

void CFileOpenModel::Sort() {
  // Dates and sizes compare as values, the rest as text; ties keep the listing order.
  auto less = [this](const ListedFile& a, const ListedFile& b) {
    switch (m_sortColumn) {
      case 1: return a.type < b.type;
      case 2: return a.modified < b.modified;
      case 3: return a.directory < b.directory;
      case 4: return a.bytes < b.bytes;
      default: return plym::ToLowerText(a.name) < plym::ToLowerText(b.name);
    }
  };
  // Descending swaps the arguments of the same comparison instead of reversing the vector, so rows
  // with equal keys still keep their listing order.
  if (m_descending)
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const ListedFile& a, const ListedFile& b) { return less(b, a); });
  else
    std::stable_sort(m_rows.begin(), m_rows.end(), less);
}

void CFileOpenModel::LoadLayout(const CIniFile& ini) {
  for (int i = 0; i < kColumns; ++i) {
    int width = ini.GetValue(kSection, "CLW_" + std::to_string(i), kDefaultWidths[size_t(i)]);
    // A missing key yields the default width, and a stored width of zero or less is also replaced
    // by it. For example, CLW_2=0 gives 104.
    m_columnWidths[size_t(i)] = width > 0 ? width : kDefaultWidths[size_t(i)];
  }
  int sort = ini.GetValue(kSection, "CLW_S", 0);
  // An out-of-range stored column falls back to 0. The direction is not stored, so a loaded layout
  // always sorts ascending.
  m_sortColumn = sort >= 0 && sort < kColumns ? sort : 0;
  m_descending = false;
  Sort();
}

void CFileOpenModel::StoreLayout(CIniFile& ini) const {
  for (int i = 0; i < kColumns; ++i) ini.SetValue(kSection, "CLW_" + std::to_string(i), m_columnWidths[size_t(i)]);
  ini.SetValue(kSection, "CLW_S", m_sortColumn);
}

void CFileOpenModel::Open(const std::vector<int>& selectedRows) {
  m_chosen.clear();
  for (int row : selectedRows)
    if (row >= 0 && row < RowCount()) m_chosen.push_back(Row(row).FullName());
  CConfig& config = Config();
  StoreLayout(config.Ini());
  config.FileOpenRecursive = m_recursive ? 1 : 0;
  config.KeepDirLayout = m_keepLayout ? 1 : 0;
}

std::string CFileOpenModel::NextFullName(int& position) const {
  const int count = int(m_chosen.size());
  // Positions outside 1..count reset to 0 and return "". With two names, p=1 returns the first and
  // sets p=2; p=2 returns the second and sets p=0. With no names, p=1 returns "" at once.
  if (position < 1 || position > count) {
    position = 0;
    return {};
  }
  std::string name = m_chosen[size_t(position - 1)];
  position = position == count ? 0 : position + 1;
  return name;
}

std::string CFileOpenModel::SubDirectoryOf(const std::string& fullName) const {
  return RelativeSubDirectory(m_listed, fullName, m_keepLayout);
}

std::vector<PickedFile> CFileOpenModel::Picked() const {
  std::vector<PickedFile> files;
  for (const std::string& name : m_chosen) files.push_back({name, m_listed});
  return files;
}
