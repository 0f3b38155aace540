// Program directory and resource lookup (see DESIGN.md section 1).
#pragma once
#include <string>
#include <vector>

namespace plym {

// The program directory, without a trailing '/'. Resolved once: $PLYM_HOME (created if missing),
// else the executable's directory less a trailing Debug/Release component when it is writable,
// else $XDG_DATA_HOME/plym-audio-cd-ripper.
std::string GetAppPath();

// Replaces the program directory for this process (the CLI's --home). Creates it if missing.
void SetAppPath(const std::string& dir);

// The directory of the running executable, without a trailing '/'.
std::string GetExecutableDir();

// Folders searched for read-only resources, in order: program directory, executable directory,
// <exe>/../lib/plym-audio-cd-ripper, <exe>/../share/plym-audio-cd-ripper.
std::vector<std::string> ResourceDirs();

// The first existing path "<dir>/<relative>" over ResourceDirs(), or "" when none exists.
std::string FindResource(const std::string& relative);

// $TMPDIR or /tmp, without a trailing '/'.
std::string GetSystemTempDir();

// Helpers shared by every layer.
std::string WithTrailingSlash(const std::string& dir);   // "" stays ""
bool CreateDirectories(const std::string& dir);           // every missing level; true if it exists after
bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// True when both names reach the same file (device and inode: links and other spellings
// included); for names that do not exist yet, when they resolve to the same place.
bool SameFile(const std::string& a, const std::string& b);
// The absolute path `path` reaches: links, "." and ".." of its existing folders resolved by the
// system, the part that does not exist yet tidied by its spelling.
std::string ResolvedPath(const std::string& path);

// The parts of a path: its folder (with the trailing '/', empty when there is none), and its file
// name split at the last '.' into stem and extension (without the dot). A name whose only dot is
// its first character (".config") has no extension.
struct PathParts {
  std::string dir;
  std::string stem;
  std::string ext;
  std::string Name() const { return ext.empty() ? stem : stem + "." + ext; }
};
PathParts SplitPath(const std::string& path);

// The program-directory rule over its inputs (environment values, "" when unset). Exposed for tests.
std::string ChooseAppPath(const std::string& plymHome, const std::string& exeDir, bool exeDirWritable,
                          const std::string& xdgDataHome, const std::string& home);

// Removes a trailing "Debug" then a trailing "Release" component (any case). Exposed for tests.
std::string StripBuildConfigDir(const std::string& dir);

}  // namespace plym
