#include "core/FolderMigration.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/IniFile.h"

namespace plym {
namespace {

// Moves a file without replacing one at the target: a rename, or a copy and a delete across file
// systems. False when the target exists or the move failed (the source is then left as it was).
bool MoveFileOnce(const std::string& from, const std::string& to) {
  if (FileExists(to)) return false;
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  std::string text;
  if (!ReadWholeFile(from, text) || !WriteFileAtomically(to, text, 0600)) return false;
  unlink(from.c_str());
  return true;
}

// Folder settings that still hold the single folder's default output folder follow the music
// folder from now on.
void ForgetOldOutputDefault(const std::string& iniPath, const std::string& oldMusic) {
  CIniFile ini(iniPath);
  for (const char* key : {"MP3OutputDir", "CnvOutputDir", "RecOutputDir", "MP3InputDir", "WAVInputDir", "PlayDir"})
    if (ini.GetValue("General", key, std::string()) == oldMusic) ini.SetValue("General", key, "");
  if (ini.HasPendingChanges()) ini.Flush();
}

std::vector<std::string> ProfileNames(const std::string& dir) {
  std::vector<std::string> names;
  const std::string ext = kProfileExtension;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0) names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

}  // namespace

std::string MoveSingleFolderSettings(const AppFolders& folders) {
  if (folders.portable || folders.config == folders.data) return {};
  const std::string oldIni = folders.data + "/" + kIniFileName;
  const std::string newIni = folders.config + "/" + kIniFileName;
  if (!FileExists(oldIni) || FileExists(newIni)) return {};
  CreateDirectories(folders.config);
  if (!MoveFileOnce(oldIni, newIni))
    return "The settings in " + oldIni + " could not be moved to " + newIni + "; they are not used.";

  const std::string oldMusic = folders.data + "/my music/";
  ForgetOldOutputDefault(newIni, oldMusic);
  for (const std::string& name : ProfileNames(folders.data)) {
    const std::string target = folders.config + "/" + name;
    if (MoveFileOnce(folders.data + "/" + name, target)) ForgetOldOutputDefault(target, oldMusic);
  }
  const std::string oldCache = folders.data + "/AccurateRip";
  if (IsDirectory(oldCache) && CreateDirectories(folders.cache) && !FileExists(folders.cache + "/AccurateRip"))
    std::rename(oldCache.c_str(), (folders.cache + "/AccurateRip").c_str());

  std::string notice = "The settings and profiles moved from " + folders.data + " to " + folders.config + ".";
  if (IsDirectory(oldMusic))
    notice += " Earlier rips stay in " + oldMusic + "; new rips go to " + WithTrailingSlash(folders.music) + ".";
  return notice;
}

}  // namespace plym
