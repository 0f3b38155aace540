#include "core/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <strings.h>

namespace plym {
namespace {

std::mutex g_pathMutex;
std::string g_appPath;  // resolved lazily

std::string ParentOf(const std::string& dir) {
  auto pos = dir.find_last_of('/');
  if (pos == std::string::npos) return dir;
  if (pos == 0) return "/";
  return dir.substr(0, pos);
}

bool EndsWithComponent(const std::string& dir, const char* name) {
  auto pos = dir.find_last_of('/');
  std::string last = pos == std::string::npos ? dir : dir.substr(pos + 1);
  return strcasecmp(last.c_str(), name) == 0;
}

std::string ResolveAppPath() {
  if (const char* home = std::getenv("PLYM_HOME"); home && *home) {
    std::string dir = home;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    CreateDirectories(dir);
    return dir;
  }
  std::string exeDir = StripBuildConfigDir(GetExecutableDir());
  if (access(exeDir.c_str(), W_OK) == 0) return exeDir;
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else {
    const char* h = std::getenv("HOME");
    base = std::string(h && *h ? h : "/tmp") + "/.local/share";
  }
  std::string dir = base + "/plym-audio-cd-ripper";
  CreateDirectories(dir);
  return dir;
}

}  // namespace

std::string StripBuildConfigDir(const std::string& dir) {
  std::string d = dir;
  if (EndsWithComponent(d, "Debug")) d = ParentOf(d);
  if (EndsWithComponent(d, "Release")) d = ParentOf(d);
  return d;
}

std::string GetExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  return ParentOf(buf);
}

std::string GetAppPath() {
  std::lock_guard lock(g_pathMutex);
  if (g_appPath.empty()) g_appPath = ResolveAppPath();
  return g_appPath;
}

void SetAppPath(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  CreateDirectories(d);
  char real[PATH_MAX];
  if (realpath(d.c_str(), real)) d = real;
  std::lock_guard lock(g_pathMutex);
  g_appPath = d;
}

std::vector<std::string> ResourceDirs() {
  std::vector<std::string> dirs{GetAppPath()};
  std::string exe = GetExecutableDir();
  for (std::string d : {exe, ParentOf(exe) + "/lib/plym-audio-cd-ripper",
                        ParentOf(exe) + "/share/plym-audio-cd-ripper"}) {
    bool seen = false;
    for (auto& x : dirs) seen = seen || x == d;
    if (!seen) dirs.push_back(d);
  }
  return dirs;
}

std::string FindResource(const std::string& relative) {
  for (auto& dir : ResourceDirs()) {
    std::string p = dir + "/" + relative;
    if (FileExists(p)) return p;
  }
  return {};
}

std::string GetSystemTempDir() {
  const char* t = std::getenv("TMPDIR");
  std::string d = t && *t ? t : "/tmp";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

std::string WithTrailingSlash(const std::string& dir) {
  if (dir.empty() || dir.back() == '/') return dir;
  return dir + "/";
}

bool CreateDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  std::string path;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    path = dir.substr(0, pos);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return IsDirectory(dir);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace plym
