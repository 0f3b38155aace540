/*
 * Decides where the program keeps its files and supplies path helpers. ReadFolderEnvironment
 * gathers the inputs, ChooseAppFolders applies the portable or XDG rule, and GetAppFolders caches
 * the result once under g_pathMutex. The same mutex also guards the test override of the resource
 * folders. SetAppFolders and SetAppPath replace the cache and mark it resolved, so the environment
 * is not read afterwards.
 */
#include "core/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "core/AtomicFile.h"

namespace plym {
namespace {

constexpr char kFolderName[] = "plym-audio-cd-ripper";

std::mutex g_pathMutex;
bool g_resolved = false;
AppFolders g_folders;
std::vector<std::string> g_resourceDirs;  // set by tests only

// Example: "a/b/c" gives "a/b" and "/x" gives "/". A name without a slash comes back unchanged.
std::string ParentOf(const std::string& dir) {
  auto pos = dir.find_last_of('/');
  if (pos == std::string::npos) return dir;
  if (pos == 0) return "/";
  return dir.substr(0, pos);
}

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string WithoutTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// An XDG base folder: the variable's value when it is an absolute path, else HOME + fallback.
std::string XdgBase(const std::string& value, const std::string& home, const char* fallback) {
  // A relative value is ignored. Example: XDG_CONFIG_HOME "cfg" with home "/home/u/" gives
  // "/home/u/.config".
  if (!value.empty() && value[0] == '/') return WithoutTrailingSlashes(value);
  return WithoutTrailingSlashes(home) + fallback;
}

std::string HomeFolder() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  passwd pw{};
  passwd* found = nullptr;
  char buf[4096];
  // Falls back from HOME to the password entry, then to /tmp.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  return "/tmp";
}

FolderEnvironment ReadFolderEnvironment() {
  FolderEnvironment env;
  env.plymHome = EnvOrEmpty("PLYM_HOME");
  env.home = HomeFolder();
  env.configHome = EnvOrEmpty("XDG_CONFIG_HOME");
  env.dataHome = EnvOrEmpty("XDG_DATA_HOME");
  env.cacheHome = EnvOrEmpty("XDG_CACHE_HOME");
  env.stateHome = EnvOrEmpty("XDG_STATE_HOME");
  // A few hundred bytes; a FIFO or a device in its place is not read.
  if (env.plymHome.empty())
    ReadWholeFile(XdgBase(env.configHome, env.home, "/.config") + "/user-dirs.dirs", env.userDirs, 64 * 1024);
  return env;
}

AppFolders PortableFolders(const std::string& dir) {
  AppFolders f;
  f.portable = true;
  f.config = f.data = f.cache = f.state = dir;
  f.music = dir + "/my music";
  return f;
}

}  // namespace

AppFolders ChooseAppFolders(const FolderEnvironment& env) {
  if (!env.plymHome.empty()) return PortableFolders(WithoutTrailingSlashes(env.plymHome));
  AppFolders f;
  const std::string sub = std::string("/") + kFolderName;
  f.config = XdgBase(env.configHome, env.home, "/.config") + sub;
  f.data = XdgBase(env.dataHome, env.home, "/.local/share") + sub;
  f.cache = XdgBase(env.cacheHome, env.home, "/.cache") + sub;
  f.state = XdgBase(env.stateHome, env.home, "/.local/state") + sub;
  f.music = MusicDirFromUserDirs(env.userDirs, env.home);
  if (f.music.empty()) f.music = WithoutTrailingSlashes(env.home) + "/Music";
  return f;
}

std::string MusicDirFromUserDirs(const std::string& userDirsText, const std::string& home) {
  std::istringstream in(userDirsText);
  std::string line, value;
  const std::string key = "XDG_MUSIC_DIR=";
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    // The last matching line wins. Comment lines never match, because the key must start at the
    // first non-blank character.
    if (start != std::string::npos && line.compare(start, key.size(), key) == 0) value = line.substr(start + key.size());
  }
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  // Only "$HOME" alone or followed by '/' is expanded. Example: "$HOME/Music" with home "/home/u"
  // gives "/home/u/Music".
  if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
    value = WithoutTrailingSlashes(home) + value.substr(5);
  value = WithoutTrailingSlashes(value);
  // A relative result, or the home folder itself, means no music folder.
  if (value.empty() || value[0] != '/' || value == WithoutTrailingSlashes(home)) return {};
  return value;
}

AppFolders GetAppFolders() {
  std::lock_guard lock(g_pathMutex);
  if (!g_resolved) {
    g_folders = ChooseAppFolders(ReadFolderEnvironment());
    g_resolved = true;
  }
  return g_folders;
}

void SetAppFolders(const AppFolders& folders) {
  std::lock_guard lock(g_pathMutex);
  g_folders = folders;
  g_resolved = true;
}

bool CreateAppFolders() {
  const AppFolders f = GetAppFolders();
  // In portable mode every folder is the same one, so creating data is enough.
  if (f.portable) return CreateDirectories(f.data);
  bool ok = true;
  for (const std::string& dir : {f.config, f.data}) {
    CreateDirectories(ParentOf(dir));
    // The parents get the default mode, while the leaf asks for 0700; an existing folder keeps its
    // mode. A mkdir failure is judged by the IsDirectory check below.
    mkdir(dir.c_str(), 0700);
    ok = IsDirectory(dir) && ok;
  }
  return ok;
}

bool IsPortable() { return GetAppFolders().portable; }
std::string GetAppPath() { return GetAppFolders().data; }
std::string GetConfigDir() { return GetAppFolders().config; }
std::string GetCacheDir() { return GetAppFolders().cache; }
std::string GetStateDir() { return GetAppFolders().state; }
std::string GetMusicDir() { return GetAppFolders().music; }

void SetAppPath(const std::string& dir) {
  std::string d = WithoutTrailingSlashes(dir);
  CreateDirectories(d);
  char real[PATH_MAX];
  // When the folder exists, its absolute, link-free form is stored.
  if (realpath(d.c_str(), real)) d = real;
  SetAppFolders(PortableFolders(d));
}

std::string GetExecutableDir() {
  char buf[PATH_MAX];
  // readlink does not add a terminator, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  return ParentOf(buf);
}

std::vector<std::string> ResourceDirs() {
  {
    std::lock_guard lock(g_pathMutex);
    // The lock covers only the override read; a non-empty test list replaces the search.
    if (!g_resourceDirs.empty()) return g_resourceDirs;
  }
  const std::string exe = GetExecutableDir();
  const std::string prefix = ParentOf(exe);
  // Example: an executable in "/usr/bin" gives "/usr/bin", "/usr/lib/plym-audio-cd-ripper" and
  // "/usr/share/plym-audio-cd-ripper".
  return {exe, prefix + "/lib/" + kFolderName, prefix + "/share/" + kFolderName};
}

void SetResourceDirs(const std::vector<std::string>& dirs) {
  std::lock_guard lock(g_pathMutex);
  g_resourceDirs = dirs;
}

std::string FindResource(const std::string& relative) {
  for (auto& dir : ResourceDirs()) {
    std::string p = dir + "/" + relative;
    if (FileExists(p)) return p;
  }
  return {};
}

std::string FindManual() {
  const std::string exe = GetExecutableDir();
  for (const std::string& path : {exe + "/manual.html", ParentOf(exe) + "/share/doc/" + kFolderName + "/manual.html"})
    if (FileExists(path)) return path;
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
    // Each prefix ending before a slash is created in turn. Example: "/a/b" makes "/a", then
    // "/a/b"; the search starts past index 0, so a leading slash yields no empty step.
    pos = dir.find('/', pos + 1);
    path = dir.substr(0, pos);
    if (path.empty()) continue;
    // EEXIST is tolerated even when a non-folder holds the name, so the final IsDirectory decides
    // the result.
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
  // A dot inside the folder part or at the start of the name gives no extension. Example:
  // "a.tar.gz" gives stem "a.tar" and ext "gz".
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
    // When the working folder is unknown, the path is returned as given.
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
          // Example: for "/tmp/new/../x" with no "new", realpath succeeds only at "/tmp".
          // Replaying "new", ".." and "x" gives "/tmp/x".
          out = ParentOf(out);
        } else if (!it->empty() && *it != ".") {
          if (out.back() != '/') out += '/';
          out += *it;
        }
      }
      return out;
    }
    const size_t slash = head.find_last_of('/');
    // If not even the root resolves, the input comes back unchanged.
    if (slash == std::string::npos || head == "/") return path;
    rest.push_back(head.substr(slash + 1));
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool haveA = stat(a.c_str(), &sa) == 0, haveB = stat(b.c_str(), &sb) == 0;
  if (haveA && haveB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // When only one of the names exists, they are never the same file.
  return !haveA && !haveB && ResolvedPath(a) == ResolvedPath(b);
}

}  // namespace plym
