// The main view's commands: their numbers, built-in texts, accelerators, where they sit in the
// menus, and the rule that enables each one in the view's current situation.
//
// The front end builds its menus, toolbars and accelerators from this table and asks
// IsCommandEnabled whenever the situation changes; nothing here knows about widgets.
#pragma once
#include <string>
#include <vector>

// View states of the main view.
enum class ViewState { Starting = 0, Idle = 1, Playing = 4, Job = 5, NoDisc = 6, Settings = 7 };

namespace cmd {
inline constexpr int kExtractWav = 32772;
inline constexpr int kExtractCompressed = 32773;
inline constexpr int kExtractSection = 32775;
inline constexpr int kConvertWav = 32774;
inline constexpr int kDecodeToWav = 32809;
inline constexpr int kReencode = 32830;
inline constexpr int kAddRiffWav = 32802;
inline constexpr int kStripRiffWav = 32816;
inline constexpr int kReadLocalCddb = 32792;
inline constexpr int kReadRemoteCddb = 32795;
inline constexpr int kReadCDPlayerIni = 32794;
inline constexpr int kReadCDText = 32819;
inline constexpr int kReadWinampDB = 33000;
inline constexpr int kReadMusicBrainz = 32869;
inline constexpr int kSaveCDPlayerIni = 32807;
inline constexpr int kSaveLocalCddb = 32808;
inline constexpr int kSubmitRemote = 32818;
inline constexpr int kBatchQuery = 32827;
inline constexpr int kSelectAll = 32806;
inline constexpr int kCopyToClipboard = 32803;
inline constexpr int kRenameTrack = 32804;
inline constexpr int kCaseLower = 32836;
inline constexpr int kCaseUpper = 32837;
inline constexpr int kCaseFirst = 32835;
inline constexpr int kCaseWords = 32834;
inline constexpr int kSwapArtistTrack = 32845;
inline constexpr int kRefreshTrackList = 32810;
inline constexpr int kEditGenres = 32839;
inline constexpr int kSettings = 32771;
inline constexpr int kCDSettings = 32782;
inline constexpr int kSelectDrive = 32846;
inline constexpr int kSelectProfile = 32847;
inline constexpr int kSaveProfile = 32848;
inline constexpr int kDeleteProfile = 32850;
inline constexpr int kStatusDetails = 32812;
inline constexpr int kClearStatus = 32815;
inline constexpr int kEject = 32783;
inline constexpr int kPlay = 32789;
inline constexpr int kStop = 32790;
inline constexpr int kPause = 32840;
inline constexpr int kNext = 32786;
inline constexpr int kPrevious = 32798;
inline constexpr int kFastForward = 32784;
inline constexpr int kFastRewind = 32799;
inline constexpr int kWinampPlugins = 32838;
inline constexpr int kMediaPlayer = 32814;
inline constexpr int kRecord = 32817;
inline constexpr int kSystemInfo = 32781;
inline constexpr int kCompareFiles = 32813;
inline constexpr int kSubmitOptions = 32870;  // our own: the submission options dialog
inline constexpr int kOpenImage = 32871;      // our own: a disc image as the drive
inline constexpr int kManual = 57670;  // our own: the user manual
inline constexpr int kAbout = 57664;
inline constexpr int kExit = 57665;
inline constexpr int kLanguageCheckUpdates = 39051;
inline constexpr int kLanguageFirst = 39052;
inline constexpr int kLanguageLast = 39083;
}  // namespace cmd

// The menu resource of the main window and of the track list's context menu.
inline constexpr int kMainMenuId = 3028;
inline constexpr int kContextMenuId = 3034;

// Top-level menus of the main window, in menu-bar order.
enum class MainMenu { File, Edit, AlbumInfo, Options, Play, Language, Help };

struct MainCommand {
  int id;
  const char* text;         // built-in text, "&" marks the mnemonic; "\t" + accelerator when it has one
  MainMenu menu;
  const char* submenu;      // built-in title of the submenu it sits in, or null
  bool separatorBefore;     // a separator precedes it in its menu
  bool inContextMenu;       // also in the track list's context menu
};

// Every command of the main window, in menu order.
const std::vector<MainCommand>& MainCommandTable();
const MainCommand* FindMainCommand(int id);
// Built-in titles of the top-level menus, in menu-bar order.
const std::vector<std::string>& MainMenuTitles();

// The text before the tab and the accelerator after it ("" when none).
std::string CommandLabel(const std::string& text);
std::string CommandAccelerator(const std::string& text);

// What decides whether a command is enabled.
struct ViewFacts {
  ViewState state = ViewState::Starting;
  bool hasTracks = false;         // the disc has at least one track
  bool winampDbSet = false;       // a Winamp CD database path is set
  bool pluginsLoaded = false;     // at least one input plug-in is loaded
  bool defaultProfile = true;     // the profile box shows the default profile
  bool playingLastTrack = false;  // playback is on the last listed track
};

// Why the main view's rule keeps a command disabled.
enum class CommandBlock {
  None,             // enabled
  Starting,         // the drive is still being read
  NoDisc,           // no audio disc in the drive
  NoTracks,         // the disc has no tracks
  JobRunning,
  Playing,          // playback runs
  SettingsOpen,
  NotPlaying,       // only while playback runs
  LastTrack,        // playback is on the last track
  NoWinampDb,       // no Winamp CD database path set
  NoPlugins,        // no input plug-in loaded
  DefaultProfile,   // the default profile cannot be deleted
};

// The main view's rule for a command. Commands without a rule are always enabled.
CommandBlock WhyDisabled(int id, const ViewFacts& facts);
inline bool IsCommandEnabled(int id, const ViewFacts& facts) { return WhyDisabled(id, facts) == CommandBlock::None; }
// A short sentence for the user ("" for CommandBlock::None).
const char* CommandBlockText(CommandBlock block);
