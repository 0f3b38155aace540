// Program directory and resource lookup (see DESIGN.md section 1).
#pragma once
#include <string>
#include <vector>

namespace plym {

// Where the program keeps its files (DESIGN.md section 1). Two forms:
// - portable (--home DIR or $PLYM_HOME): one folder holds everything, the default output folder is
//   "<DIR>/my music";
// - installed (the default): the XDG Base Directory folders, each with a "plym-audio-cd-ripper"
//   sub-folder: settings and profiles in $XDG_CONFIG_HOME, the local CDDB store, CDPlayer.ini, the
//   Winamp database, user plug-ins and language files in $XDG_DATA_HOME, caches in $XDG_CACHE_HOME,
//   the trace log in $XDG_STATE_HOME; the default output folder is the user's music folder.
// Nothing is ever written beside the executable. Folder names carry no trailing '/'.
struct AppFolders {
  bool portable = false;
  std::string config;  // settings file, profiles
  std::string data;    // the program directory of data files (relative settings start here)
  std::string cache;   // AccurateRip replies and other downloads that can be fetched again
  std::string state;   // trace log, drive auto-detection log
  std::string music;   // default output and input folder
};

// What the folder rule reads from the environment ("" when unset).
struct FolderEnvironment {
  std::string plymHome, home, configHome, dataHome, cacheHome, stateHome;
  std::string userDirs;  // the text of $XDG_CONFIG_HOME/user-dirs.dirs, "" when there is none
};

// The folder rule over its inputs. Relative XDG values are ignored, as the XDG base directory rules ask.
AppFolders ChooseAppFolders(const FolderEnvironment& env);
// The music folder that user-dirs.dirs names (XDG_MUSIC_DIR, "$HOME/..." or absolute), "" when it
// names none or names the home folder itself (the user switched the folder off).
std::string MusicDirFromUserDirs(const std::string& userDirsText, const std::string& home);

// This process's folders, resolved on first use from the environment. Resolving creates nothing.
AppFolders GetAppFolders();
// Creates the settings and data folders (mode 0700), or the portable folder. True when they exist.
bool CreateAppFolders();
// Replaces them (tests).
void SetAppFolders(const AppFolders& folders);
bool IsPortable();
// The program directory of data files: the portable folder, or $XDG_DATA_HOME/plym-audio-cd-ripper.
std::string GetAppPath();
std::string GetConfigDir();
std::string GetCacheDir();
std::string GetStateDir();
std::string GetMusicDir();

// Portable mode with DIR as the one folder (the front ends' --home). Creates it if missing.
void SetAppPath(const std::string& dir);

// The directory of the running executable, without a trailing '/'.
std::string GetExecutableDir();

// Folders searched for read-only resources (modules, plug-ins, language files, the manual), in
// order: the executable's directory (a build tree), <exe>/../lib/plym-audio-cd-ripper and
// <exe>/../share/plym-audio-cd-ripper (an installed tree). Never a folder the user writes to.
std::vector<std::string> ResourceDirs();
// Replaces those folders for this process (tests); an empty list restores the search above.
void SetResourceDirs(const std::vector<std::string>& dirs);

// The first existing path "<dir>/<relative>" over ResourceDirs(), or "" when none exists.
std::string FindResource(const std::string& relative);

// The user manual (manual.html): beside the executable in a build tree, in
// <exe>/../share/doc/plym-audio-cd-ripper in an installed tree. "" when there is none.
std::string FindManual();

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

}  // namespace plym
