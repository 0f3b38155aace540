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

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string ResolveAppPath() {
  std::string exeDir = GetExecutableDir();
  std::string dir = ChooseAppPath(EnvOrEmpty("PLYM_HOME"), exeDir,
                                  access(StripBuildConfigDir(exeDir).c_str(), W_OK) == 0,
                                  EnvOrEmpty("XDG_DATA_HOME"), EnvOrEmpty("HOME"));
  CreateDirectories(dir);
  return dir;
}

}  // namespace

std::string ChooseAppPath(const std::string& plymHome, const std::string& exeDir, bool exeDirWritable,
                          const std::string& xdgDataHome, const std::string& home) {
  if (!plymHome.empty()) {
    std::string dir = plymHome;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  if (exeDirWritable) return StripBuildConfigDir(exeDir);
  std::string base = !xdgDataHome.empty() ? xdgDataHome : (home.empty() ? "/tmp" : home) + "/.local/share";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/plym-audio-cd-ripper";
}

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

PathParts SplitPath(const std::string& path) {
  PathParts p;
  size_t slash = path.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  p.dir = path.substr(0, start);
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= start) {
    p.stem = path.substr(start);
  } else {
    p.stem = path.substr(start, dot - start);
    p.ext = path.substr(dot + 1);
  }
  return p;
}

std::string ResolvedPath(const std::string& path) {
  std::string head = path;
  if (head.empty() || head[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    head = std::string(cwd) + "/" + head;
  }
  // The longest part that exists is resolved by the system; the rest is tidied by its spelling.
  std::vector<std::string> rest;
  for (;;) {
    if (char* real = realpath(head.c_str(), nullptr)) {
      std::string out = real;
      std::free(real);
      for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (*it == "..") {
          out = ParentOf(out);
        } else if (!it->empty() && *it != ".") {
          if (out.back() != '/') out += '/';
          out += *it;
        }
      }
      return out;
    }
    const size_t slash = head.find_last_of('/');
    if (slash == std::string::npos || head == "/") return path;
    rest.push_back(head.substr(slash + 1));
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool haveA = stat(a.c_str(), &sa) == 0, haveB = stat(b.c_str(), &sb) == 0;
  if (haveA && haveB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return !haveA && !haveB && ResolvedPath(a) == ResolvedPath(b);
}

}  // namespace plym
