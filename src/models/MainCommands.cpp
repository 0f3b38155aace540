/*
 * Holds the main window's menu table and the rule that enables each command. kCommands lists every
 * command in menu order with its text, top-level menu, optional submenu title, separator flag and
 * context-menu flag. The lookup functions return the table or search it by id. WhyDisabled maps a
 * command id and a ViewFacts snapshot to the reason the command is blocked, and CommandBlockText
 * turns that reason into a sentence. CommandLabel and CommandAccelerator split a command text at
 * its tab.
 */
#include "models/MainCommands.h"

namespace {

using M = MainMenu;
// One shared pointer for the submenu title. The five Edit entries that carry it (the four case
// modes and the artist/track swap) are the commands of that submenu.
constexpr const char* kCaseMenu = "C&hange Case";

// Menu order. The case commands share one submenu of the Edit menu.
const std::vector<MainCommand> kCommands = {
    {cmd::kOpenImage, "&Open Disc Image...\tCtrl+O", M::File, nullptr, false, false},
    {cmd::kExtractWav, "Extract CD track(s) to &WAV file\tF8", M::File, nullptr, true, true},
    {cmd::kExtractCompressed, "Extract CD track(s) to a &Compressed Audio File\tF9", M::File, nullptr, false, true},
    {cmd::kExtractSection, "Extract a &section of the CD\tF10", M::File, nullptr, false, true},
    {cmd::kConvertWav, "Convert WA&V file(s) to Compressed Audio file(s)\tF11", M::File, nullptr, true, false},
    {cmd::kDecodeToWav, "Co&nvert Compressed Audio File(s) to WAV file(s)\tF12", M::File, nullptr, false, false},
    {cmd::kReencode, "Re-&encode Compressed Audio File(s)", M::File, nullptr, false, false},
    {cmd::kAddRiffWav, "&Add RIFF-WAV(s) header to MP2 or MP3 file(s)", M::File, nullptr, true, false},
    {cmd::kStripRiffWav, "S&trip the RIFF-WAV header(s) from MP2 or MP3 file(s)", M::File, nullptr, false, false},
    {cmd::kMediaPlayer, "Media file &Player", M::File, nullptr, true, false},
    {cmd::kRecord, "&Record from Analog Input", M::File, nullptr, false, false},
    {cmd::kEject, "E&ject CD\tCtrl+E", M::File, nullptr, true, false},
    {cmd::kExit, "E&xit\tCtrl+Q", M::File, nullptr, true, false},

    {cmd::kSelectAll, "Select &All\tCtrl+A", M::Edit, nullptr, false, true},
    {cmd::kCopyToClipboard, "C&opy album info to Clipboard", M::Edit, nullptr, false, true},
    {cmd::kRenameTrack, "&Rename Track\tF2", M::Edit, nullptr, false, true},
    {cmd::kCaseLower, "All characters &lower case", M::Edit, kCaseMenu, true, true},
    {cmd::kCaseUpper, "All characters &upper case", M::Edit, kCaseMenu, false, true},
    {cmd::kCaseFirst, "First character in &Caps", M::Edit, kCaseMenu, false, true},
    {cmd::kCaseWords, "&First character of every word in Caps", M::Edit, kCaseMenu, false, true},
    {cmd::kSwapArtistTrack, "&Swap Artist<->Track", M::Edit, kCaseMenu, true, true},
    {cmd::kRefreshTrackList, "Re&fresh Track List\tF5", M::Edit, nullptr, true, true},
    {cmd::kEditGenres, "Add / Edit the list of &Genres", M::Edit, nullptr, false, false},

    {cmd::kReadLocalCddb, "Read From &Local freedb", M::AlbumInfo, nullptr, false, true},
    {cmd::kReadRemoteCddb, "Read R&emote freedb", M::AlbumInfo, nullptr, false, true},
    {cmd::kReadCDPlayerIni, "Read From &CD Player.ini", M::AlbumInfo, nullptr, false, false},
    {cmd::kReadCDText, "Read CD-&Text", M::AlbumInfo, nullptr, false, false},
    {cmd::kReadWinampDB, "Read from &WinampDB", M::AlbumInfo, nullptr, false, false},
    {cmd::kReadMusicBrainz, "Read from &MusicBrainz", M::AlbumInfo, nullptr, false, false},
    {cmd::kSaveCDPlayerIni, "Sa&ve To CDPlayer.ini", M::AlbumInfo, nullptr, true, false},
    {cmd::kSaveLocalCddb, "Save to Local CDD&B", M::AlbumInfo, nullptr, false, true},
    {cmd::kSubmitRemote, "S&ubmit To Remote freedb", M::AlbumInfo, nullptr, true, false},
    {cmd::kBatchQuery, "freedb B&atch Query", M::AlbumInfo, nullptr, false, false},
    {cmd::kSubmitOptions, "Submission &Options...", M::AlbumInfo, nullptr, false, false},

    {cmd::kSettings, "&Settings", M::Options, nullptr, false, false},
    {cmd::kCDSettings, "Con&figure CD Settings", M::Options, nullptr, false, false},
    {cmd::kSelectDrive, "Select the &active CD Drive\tCtrl+D", M::Options, nullptr, false, false},
    {cmd::kSelectProfile, "Select a settings &profile", M::Options, nullptr, true, false},
    {cmd::kSaveProfile, "Sa&ve current settings to profile", M::Options, nullptr, false, false},
    {cmd::kDeleteProfile, "De&lete profile", M::Options, nullptr, false, false},
    {cmd::kWinampPlugins, "Configure &Winamp Plugins", M::Options, nullptr, true, false},
    {cmd::kStatusDetails, "Show the Ripping Status &Details\tF3", M::Options, nullptr, true, true},
    {cmd::kClearStatus, "Clear Ripping Stat&us", M::Options, nullptr, false, true},

    {cmd::kPlay, "&Play\tCtrl+P", M::Play, nullptr, false, false},
    {cmd::kPause, "P&ause\tCtrl+Space", M::Play, nullptr, false, false},
    {cmd::kStop, "&Stop\tCtrl+.", M::Play, nullptr, false, false},
    {cmd::kPrevious, "P&revious Track\tCtrl+Left", M::Play, nullptr, true, false},
    {cmd::kNext, "&Next Track\tCtrl+Right", M::Play, nullptr, false, false},
    {cmd::kFastRewind, "Fast Re&wind\tCtrl+Shift+Left", M::Play, nullptr, true, false},
    {cmd::kFastForward, "&Fast Forward\tCtrl+Shift+Right", M::Play, nullptr, false, false},

    {cmd::kManual, "&Manual\tF1", M::Help, nullptr, false, false},
    {cmd::kSystemInfo, "&System Info", M::Help, nullptr, true, false},
    {cmd::kCompareFiles, "&Compare Two Files", M::Help, nullptr, false, false},
    {cmd::kAbout, "&About Plym Audio CD Ripper", M::Help, nullptr, true, false},
};

// One title per MainMenu value, in the enum's order, so a title is found by the enum's index. No
// entry of kCommands uses MainMenu::Language.
const std::vector<std::string> kMenuTitles = {"&File", "&Edit", "&Album Info", "&Options", "&Play", "&Language", "&Help"};

}  // namespace

// Returns the static table itself, which lives for the whole program.
const std::vector<MainCommand>& MainCommandTable() { return kCommands; }

// Linear search that returns the first entry with the id. The language ids (kLanguageCheckUpdates
// to kLanguageLast) are not in the table, so they yield null.
const MainCommand* FindMainCommand(int id) {
  for (const MainCommand& c : kCommands)
    if (c.id == id) return &c;
  return nullptr;
}

const std::vector<std::string>& MainMenuTitles() { return kMenuTitles; }

// Without a tab, find returns npos and the whole text is the label. "E&ject CD\tCtrl+E" gives the
// label "E&ject CD" and the accelerator "Ctrl+E".
std::string CommandLabel(const std::string& text) { return text.substr(0, text.find('\t')); }

std::string CommandAccelerator(const std::string& text) {
  size_t tab = text.find('\t');
  return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

namespace {

// What keeps a command of the idle view from running in state `s`.
CommandBlock StateBlock(ViewState s) {
  // Each non-idle state maps to the block of the same meaning; Idle maps to None.
  switch (s) {
    case ViewState::Starting: return CommandBlock::Starting;
    case ViewState::NoDisc: return CommandBlock::NoDisc;
    case ViewState::Job: return CommandBlock::JobRunning;
    case ViewState::Playing: return CommandBlock::Playing;
    case ViewState::Settings: return CommandBlock::SettingsOpen;
    case ViewState::Idle: break;
  }
  return CommandBlock::None;
}

// Gives None when the condition holds, otherwise the given block.
CommandBlock Unless(bool enabled, CommandBlock block) { return enabled ? CommandBlock::None : block; }

}  // namespace

CommandBlock WhyDisabled(int id, const ViewFacts& f) {
  using B = CommandBlock;
  const ViewState s = f.state;
  // None only in the Idle state; in any other state it is that state's block, for example Playing
  // gives CommandBlock::Playing.
  const B idle = Unless(s == ViewState::Idle, StateBlock(s));
  switch (id) {
    case cmd::kExtractWav:
    case cmd::kExtractCompressed:
    case cmd::kExtractSection:
    case cmd::kReadLocalCddb:
    case cmd::kReadRemoteCddb:
    case cmd::kReadCDPlayerIni:
    case cmd::kReadCDText:
    case cmd::kSaveLocalCddb:
    case cmd::kSubmitRemote:
      // The state check comes first, so while playing these report Playing even when the disc has
      // no tracks. NoTracks appears only when the view is Idle.
      return idle != B::None ? idle : Unless(f.hasTracks, B::NoTracks);
    case cmd::kConvertWav:
    case cmd::kDecodeToWav:
    case cmd::kEject:
      // Also allowed in NoDisc, since these commands do not need a disc. In Job, Playing, Starting
      // or Settings the state's block is returned.
      return Unless(s == ViewState::Idle || s == ViewState::NoDisc, StateBlock(s));
    case cmd::kReencode:
    case cmd::kAddRiffWav:
    case cmd::kSettings:
    case cmd::kCDSettings:
    case cmd::kSelectDrive:
    case cmd::kOpenImage:
      // Allowed in every state except a running job, including NoDisc and playback.
      return Unless(s != ViewState::Job, B::JobRunning);
    case cmd::kReadWinampDB:
      // Needs the idle view first, then a database path.
      return idle != B::None ? idle : Unless(f.winampDbSet, B::NoWinampDb);
    case cmd::kCaseLower:
    case cmd::kCaseUpper:
    case cmd::kCaseFirst:
    case cmd::kCaseWords:
    case cmd::kSwapArtistTrack:
    case cmd::kPlay:
      // Only in the Idle state.
      return idle;
    case cmd::kSaveProfile:
      // Blocked while a job runs or the settings are open, reported with that state's own block.
      return Unless(s != ViewState::Job && s != ViewState::Settings, StateBlock(s));
    case cmd::kDeleteProfile:
      // Depends only on the profile, never on the view state.
      return Unless(!f.defaultProfile, B::DefaultProfile);
    case cmd::kStop:
    case cmd::kPause:
    case cmd::kPrevious:
    case cmd::kFastForward:
    case cmd::kFastRewind:
      // Playback controls require the Playing state.
      return Unless(s == ViewState::Playing, B::NotPlaying);
    case cmd::kNext:
      // Next is blocked on the last track even while playing; Previous has no such first-track
      // check.
      return s != ViewState::Playing ? B::NotPlaying : Unless(!f.playingLastTrack, B::LastTrack);
    case cmd::kWinampPlugins:
      return Unless(f.pluginsLoaded, B::NoPlugins);
    // Every command without a case here is enabled in any state, for example Exit, Manual and
    // Select All.
    default:
      return B::None;
  }
}

const char* CommandBlockText(CommandBlock block) {
  switch (block) {
    case CommandBlock::None: return "";
    case CommandBlock::Starting: return "The drive is still being read.";
    case CommandBlock::NoDisc: return "There is no audio CD in the drive.";
    case CommandBlock::NoTracks: return "The CD has no tracks.";
    case CommandBlock::JobRunning: return "Not while a job is running.";
    case CommandBlock::Playing: return "Stop the playback first.";
    case CommandBlock::SettingsOpen: return "Close the settings first.";
    case CommandBlock::NotPlaying: return "Only while a CD is playing.";
    case CommandBlock::LastTrack: return "The last track is playing.";
    case CommandBlock::NoWinampDb: return "Set the folder of the Winamp CD database in the settings first.";
    case CommandBlock::NoPlugins: return "No input plug-in is loaded.";
    case CommandBlock::DefaultProfile: return "The Default profile cannot be deleted.";
  }
  // Reached only for a value outside the enum's listed members.
  return "";
}
