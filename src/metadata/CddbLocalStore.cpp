// The local CDDB store: one folder per category, either one file per disc (Unix layout) or
// XXtoYY files holding the entries of a range of disc IDs, each after a "#FILENAME=" line
// (Windows layout). Every rewrite goes to a ".new" file that is then renamed over the store file.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/NamedLock.h"
#include "core/Paths.h"
#include "core/TextUtil.h"
#include "disc/CDInfo.h"
#include "metadata/TextFile.h"
#include "metadata/cddb.h"

namespace {

bool UnixFormat() { return Config().LocalCDDBType == 1; }
bool CrLf() { return Config().CDDBWriteAsDosFile > 0; }

bool ContainsNoCase(const std::string& line, const std::string& what) {
  return plym::ToUpperText(line).find(plym::ToUpperText(what)) != std::string::npos;
}

// An entry's marker line begins with "#FILENAME=". Only at the start of a line: a title that holds
// the text must not end the entry it belongs to or pass for another disc's entry.
bool IsMarkerLine(const std::string& line) { return line.size() >= 10 && plym::EqualsNoCase(line.substr(0, 10), "#FILENAME="); }

// A category that is not one of the eleven never names a folder: it is filed under "misc".
std::string SafeCategory(const std::string& category) {
  return CddbCategoryIndex(category) >= 0 ? category : "misc";
}

int HexPair(const std::string& s, size_t pos) {
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int hi = nibble(s[pos]), lo = nibble(s[pos + 1]);
  return hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
}

std::string ParentDir(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

}  // namespace

std::string CDdb::GetCategoryDir(int index) {
  std::string name = kCddbCategories[index];
  if (Config().CDBBLongDirNames == 0 && name.size() > 8) name.resize(8);
  return name;
}

std::string CDdb::GetWindowCDDBFileName(const std::string& categoryIn) {
  const std::string category = SafeCategory(categoryIn);
  const std::string dir = Config().GetCDDBPath() + category + "/";
  const int b = HexPair(m_strDiscID, 0);
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (name.size() == 6 && HexPair(name, 0) <= b && b <= HexPair(name, 4)) return dir + name;
  char file[16];
  std::snprintf(file, sizeof file, "%02xto%02x", b, b);
  return dir + file;
}

std::string CDdb::GenerateFileName(const std::string& categoryIn) {
  const std::string category = SafeCategory(categoryIn);
  if (!UnixFormat()) return GetWindowCDDBFileName(category);
  return Config().GetCDDBPath() + GetCategoryDir(CddbCategoryIndex(category)) + "/" + m_strDiscID;
}

bool CDdb::CheckFrameOffsets(CTextFile& file) {
  const int tracks = m_info->GetNumTracks();
  const int first = m_info->GetStartSector(1);
  const int secs = m_info->GetTotalSecs();
  bool offsetsOk = false, lengthOk = false, inOffsets = false;
  int k = 1;
  std::string line;
  while (file.ReadString(line)) {
    bool last = IsMarkerLine(line);
    if (line.find("# Track frame offsets:") != std::string::npos) inOffsets = true;
    if (inOffsets && k <= tracks) {
      const int start = m_info->GetStartSector(k);
      if (line.find(std::to_string(start + 150)) != std::string::npos ||
          line.find(std::to_string(start - first + 150)) != std::string::npos) {
        offsetsOk = true;
        ++k;
      } else {
        offsetsOk = false;
      }
    }
    if (line.find("# Disc length:") != std::string::npos) {
      last = true;
      lengthOk = line.find(std::to_string(secs)) != std::string::npos ||
                 line.find(std::to_string(secs - 1)) != std::string::npos;
    }
    if (last) break;
  }
  file.ReadString(line);
  return lengthOk && offsetsOk;
}

long CDdb::SearchEntryInFiles(const std::string& fileName, bool unixFormat) {
  CTextFile file;
  if (!file.Open(fileName, CTextFile::kRead)) {
    plym::ReportFileProblem(fileName, file.LastError(), false);  // a FIFO, a directory ... is skipped
    return -1;
  }
  long offset = 0;
  std::string line;
  while (file.ReadString(line)) {
    bool candidate = unixFormat || (IsMarkerLine(line) && ContainsNoCase(line, m_strDiscID));
    if (candidate) {
      if (CheckFrameOffsets(file)) return unixFormat ? 0 : offset;
    }
    offset = file.GetPosition();
  }
  return -1;
}

long CDdb::SearchEntry(std::string& fileName, std::string& category) {
  for (const char* cat : kCddbCategories) {
    category = cat;
    fileName = GenerateFileName(category);
    long offset = SearchEntryInFiles(fileName, UnixFormat());
    if (offset != -1) return offset;
  }
  return -1;
}

bool CDdb::QueryLocal() {
  std::string fileName, category;
  long offset = SearchEntry(fileName, category);
  if (offset == -1) return false;
  CTextFile file;
  if (!file.Open(fileName, CTextFile::kRead)) {
    plym::ReportFileProblem(fileName, file.LastError(), false);
    return false;
  }
  if (!file.Seek(offset, CTextFile::kBegin)) return false;
  std::string text, line;
  int markers = 0;
  while (markers < 2 && text.size() < kMaxEntryBytes && file.ReadString(line)) {
    if (IsMarkerLine(line))
      ++markers;
    else
      text += line + "\n";
  }
  LoadEntry(text, category);
  return true;
}

bool CDdb::RemoveEntry(const std::string& fileName) {
  if (UnixFormat()) {
    std::remove(fileName.c_str());
    return true;
  }
  const std::string marker = "#FILENAME=" + plym::ToUpperText(m_strDiscID);
  std::string text, error;
  if (!plym::ReadWholeFile(fileName, text, plym::kMaxTextFileBytes, &error, plym::Links::Refuse)) {
    plym::ReportFileProblem(fileName, error, false);
    return false;
  }
  const char* ending = CrLf() ? "\r\n" : "\n";
  std::string kept;
  bool skipping = false;
  for (size_t start = 0; start < text.size();) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(start, lf - start);
    start = lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsMarkerLine(line) && plym::ToUpperText(line).find(marker) != std::string::npos) {
      skipping = true;
      continue;
    }
    if (skipping && IsMarkerLine(line)) skipping = false;
    if (!skipping) kept += line + ending;
  }
  // A failed write (a full disk) keeps the store file as it was; a link there is replaced, never
  // written through.
  if (!plym::WriteFileAtomically(fileName, kept, 0644, error)) {
    plym::ReportFileProblem(fileName, error, true);
    return false;
  }
  return true;
}

bool CDdb::WriteLocalEntry() {
  // Two processes saving discs that share a store file (the XXtoYY layout) must both keep their
  // entry: the search, removal and append happen under the store's lock.
  const std::string root = Config().GetCDDBPath();
  plym::CreateDirectories(root);
  plym::NamedLock lock(plym::FileLockName(root + "."));
  std::string found, foundCategory;
  if (SearchEntry(found, foundCategory) != -1 && !RemoveEntry(found)) return false;
  const std::string category = m_info->GetCDDBCat();
  const std::string fileName = GenerateFileName(category);
  for (int i = 0; i < kCddbCategoryCount; ++i) plym::CreateDirectories(root + GetCategoryDir(i));
  plym::CreateDirectories(ParentDir(fileName));

  // The entry is appended to a copy that replaces the store file only once it is complete.
  const std::string temp = fileName + ".new";
  std::string old, error;
  std::remove(temp.c_str());
  // A store file that is there but cannot be read (a FIFO, a directory, far too large) is not
  // replaced by one that holds only this entry.
  if (!UnixFormat() && !plym::ReadWholeFile(fileName, old, plym::kMaxTextFileBytes, &error, plym::Links::Refuse) &&
      plym::PathTaken(fileName)) {
    plym::ReportFileProblem(fileName, error, true);
    return false;
  }
  if (!old.empty() && !plym::WriteFileAtomically(temp, old, 0644, error)) {
    std::remove(temp.c_str());
    plym::ReportFileProblem(fileName, error, true);
    return false;
  }
  errno = 0;
  if (WriteEntry(temp, !UnixFormat(), CrLf()) && std::rename(temp.c_str(), fileName.c_str()) == 0) return true;
  error = errno ? std::strerror(errno) : "";  // the open, the write or the rename that failed
  std::remove(temp.c_str());
  plym::ReportFileProblem(fileName, error, true);
  return false;
}
