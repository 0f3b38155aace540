#include "pipeline/PlayList.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/NamedLock.h"
#include "core/UserInterface.h"
#include "pipeline/FileNaming.h"
#include "pipeline/OwnedFiles.h"

namespace {

// Playlists of every job of every running program are updated one at a time, so two rips into
// one folder both get their entries.
constexpr const char* kPlaylistLock = "MIVUPLAYLIST";
// A playlist this large is not one we wrote (a PLS file is read whole, an M3U list copied).
constexpr size_t kMaxPlaylistBytes = 32u << 20;
// Lines longer than this are never one of our entries; they are copied, not compared.
constexpr size_t kMaxComparedLine = 64u << 10;

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

void CPlayList::Warn(const std::string& text) const {
  if (m_sink)
    m_sink(text);
  else
    plym::UI().ShowMessage(text, plym::MessageKind::Warning);
}

// A link is not written through (nor its target copied into a new list); a FIFO or a device would
// hang or grow forever.
std::string CPlayList::UpdatablePath(const std::string& path) const {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return path;  // new
  if (S_ISLNK(st.st_mode)) {
    Warn(plym::FileProblemText(path, "is a symbolic link; it is not written through", true));
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    Warn(plym::FileProblemText(path, plym::NotRegularReason(st.st_mode), true));
    return {};
  }
  return path;
}

std::string CPlayList::EntryText(const std::string& file) const {
  std::string listDir = DirectoryOf(m_basePath);
  std::string fileDir = DirectoryOf(file);
  // Relative only when the file's folder starts with the playlist's, byte for byte: folders that
  // differ in case are different folders here.
  if (!listDir.empty() && fileDir.compare(0, listDir.size(), listDir) == 0) return file.substr(listDir.size());
  return file;
}

void CPlayList::AddEntry(const std::string& file) {
  AddEntry(file, Config().M3UPlayList != 0, Config().PLSPlayList != 0);
}

void CPlayList::AddEntry(const std::string& file, bool m3u, bool pls) {
  std::string entry = EntryText(file);
  plym::NamedLock lock(kPlaylistLock);
  if (m3u) AddM3U(entry);
  if (pls) AddPLS(entry);
}

void CPlayList::AddM3U(const std::string& entry) {
  const std::string path = UpdatablePath(m_basePath + ".m3u");
  if (path.empty()) return;
  // The old list streams into a new file beside it while its lines are compared: any size of
  // list costs the same small buffer, and the list is replaced only when the new one is complete.
  CPartFile next;
  std::string error;
  if (!next.Create(path, &error)) {
    Warn(error);
    return;
  }
  std::string readError;
  int in = plym::OpenForReading(path, kMaxPlaylistBytes, &readError, plym::Links::Refuse);
  if (in < 0 && plym::PathTaken(path)) {
    Warn(plym::FileProblemText(path, readError, false));
    return;  // an unreadable list is not replaced by a new one
  }
  int out = open(next.Path().c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = out >= 0;
  std::string line;
  bool longLine = false;
  char last = '\n';
  char buffer[65536];
  while (ok && in >= 0) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ok = WriteAll(out, buffer, size_t(n));
    last = buffer[n - 1];
    for (std::string_view rest(buffer, size_t(n)); ok && !rest.empty();) {
      size_t nl = rest.find('\n');
      std::string_view piece = rest.substr(0, nl);
      if (!longLine && line.size() + piece.size() <= kMaxComparedLine)
        line.append(piece);
      else
        longLine = true;
      if (nl == std::string_view::npos) break;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!longLine && line == entry) {
        if (in >= 0) close(in);
        close(out);
        return;  // listed already; `next` goes
      }
      line.clear();
      longLine = false;
      rest.remove_prefix(nl + 1);
    }
  }
  if (in >= 0) close(in);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!longLine && line == entry && last != '\n') {
    close(out);
    return;  // the last line, without its line end
  }
  std::string tail = (last == '\n' ? "" : "\n") + entry + "\n";
  ok = ok && WriteAll(out, tail.data(), tail.size());
  if (out >= 0 && close(out) != 0) ok = false;
  if (!ok || !next.Commit(true, &error)) Warn(FormatString(3403, path.c_str()) + (error.empty() ? "" : ": " + error));
}

void CPlayList::AddPLS(const std::string& entry) {
  const std::string path = UpdatablePath(m_basePath + ".pls");
  if (path.empty()) return;
  std::string text, error;
  if (!plym::ReadWholeFile(path, text, kMaxPlaylistBytes, &error, plym::Links::Refuse) && plym::PathTaken(path)) {
    Warn(plym::FileProblemText(path, error, false));
    return;
  }
  // Every FileN of the section counts, however many NumberOfEntries claims: a count of two
  // billion must neither loop nor make a key that far away.
  long highest = 0;
  bool inList = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inList = strncasecmp(line.c_str(), "[playlist]", 10) == 0;
      continue;
    }
    size_t eq = line.find('=');
    if (!inList || eq == std::string::npos || eq < 5 || strncasecmp(line.c_str(), "File", 4) != 0) continue;
    char* stop = nullptr;
    long index = std::strtol(line.c_str() + 4, &stop, 10);
    if (stop != line.c_str() + eq || index <= 0) continue;
    if (line.compare(eq + 1, std::string::npos, entry) == 0) return;
    if (index > highest) highest = index;
  }
  CIniFile ini(path);
  const long n = highest;
  ini.SetValue("playlist", "NumberOfEntries", int(n + 1));
  ini.SetValue("playlist", "Version", "2");
  ini.SetValue("playlist", "File" + std::to_string(n + 1), entry);
  if (!plym::WriteFileAtomically(path, ini.ToText(), 0644, error)) Warn(plym::FileProblemText(path, error, true));
}

int AddToPlayList(const CTrackTask& task, int taskCount, const std::function<void(const std::string&)>& problems) {
  CConfig& cfg = Config();
  if (!cfg.M3UPlayList && !cfg.PLSPlayList) return 0;
  char num[3][32];
  std::snprintf(num[0], sizeof num[0], "%d", task.m_nTrackNumber);
  std::snprintf(num[1], sizeof num[1], "%02d", task.m_nTrackNumber);
  std::snprintf(num[2], sizeof num[2], "%02d", taskCount);
  char vol[16], cddb[16];
  std::snprintf(vol, sizeof vol, "%08x", task.m_dwVolumeId);
  std::snprintf(cddb, sizeof cddb, "%08x", task.m_dwCddbId);
  NameFields fields = {task.m_strArtist, task.m_strAlbum, num[0], FileNameOf(task.m_strFile), vol, cddb,
                       num[1], num[2], task.m_strYear, task.m_strGenre, task.m_strAlbumArtist};
  ExpandedName n = ExpandFileNameFormat(cfg.PlsFileFormatString, fields);
  if (n.name.empty()) n.name = "playlist";
  std::string dir = n.absolute ? n.dir : cfg.GetMP3OutputDir() + n.dir;
  if (!CreateOutputDirectory(dir)) {
    if (problems)
      problems(GetString(3069) + dir);
    else
      plym::UI().ShowMessage(GetString(3069) + dir, plym::MessageKind::Error);
    return 0;
  }
  // Room for the longer of the two extensions.
  CPlayList list(dir + FitFileName(n.name, kMaxNameBytes - 4));
  if (problems) list.SetProblemSink(problems);
  list.AddEntry(task.m_strOutFile);
  return 0;
}
