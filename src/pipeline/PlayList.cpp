#include "pipeline/PlayList.h"

#include <strings.h>

#include <cstdio>
#include <sstream>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/UserInterface.h"
#include "pipeline/FileNaming.h"

std::string CPlayList::EntryText(const std::string& file) const {
  std::string listDir = DirectoryOf(m_basePath);
  std::string fileDir = DirectoryOf(file);
  // Relative only when the file's directory starts with the playlist's (same case or not).
  if (!listDir.empty() && fileDir.size() >= listDir.size() &&
      strncasecmp(fileDir.c_str(), listDir.c_str(), listDir.size()) == 0)
    return file.substr(listDir.size());
  return file;
}

void CPlayList::AddEntry(const std::string& file) {
  AddEntry(file, Config().M3UPlayList != 0, Config().PLSPlayList != 0);
}

void CPlayList::AddEntry(const std::string& file, bool m3u, bool pls) {
  std::string entry = EntryText(file);
  if (m3u) AddM3U(entry);
  if (pls) AddPLS(entry);
}

void CPlayList::AddM3U(const std::string& entry) {
  std::string path = m_basePath + ".m3u";
  std::string content;
  plym::ReadWholeFile(path, content);
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);)
    if (line == entry) return;
  if (!content.empty() && content.back() != '\n') content += '\n';
  plym::WriteFileAtomically(path, content + entry + "\n", 0644);
}

void CPlayList::AddPLS(const std::string& entry) {
  std::string path = m_basePath + ".pls";
  CIniFile ini(path);
  int n = ini.GetValue("playlist", "NumberOfEntries", 0);
  for (int i = 1; i <= n; ++i)
    if (ini.GetValue("playlist", "File" + std::to_string(i), std::string()) == entry) return;
  ini.SetValue("playlist", "NumberOfEntries", n + 1);
  ini.SetValue("playlist", "Version", "2");
  ini.SetValue("playlist", "File" + std::to_string(n + 1), entry);
  plym::WriteFileAtomically(path, ini.ToText(), 0644);
}

int AddToPlayList(const CTrackTask& task, int taskCount) {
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
  std::string dir = n.absolute ? n.dir : cfg.GetMP3OutputDir() + n.dir;
  if (!CreateOutputDirectory(dir)) {
    plym::UI().ShowMessage(GetString(3069) + dir, plym::MessageKind::Error);
    return 0;
  }
  CPlayList(dir + n.name).AddEntry(task.m_strOutFile);
  return 0;
}
