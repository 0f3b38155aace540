/*
 * Tests the main window's command table and the rules built on it. It checks that each expected
 * command id is present with its label and accelerator, and that mnemonics stay unique within each
 * menu, submenu and the context menu. It also checks that IsCommandEnabled and WhyDisabled answer
 * from the view facts. Expected texts are compared with their ampersands removed, so only the
 * wording and the accelerator after the tab must match. Where the mnemonics sit is checked in a
 * separate test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "models/MainCommands.h"

namespace {

// Drops every ampersand so that labels differing only in where their mnemonics sit compare equal,
// for example "&Read From &CD Player.ini" becomes "Read From CD Player.ini".
std::string WithoutMnemonic(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

// The commands whose texts the main menu must carry word for word, and the accelerators they name
// (the mnemonics are the table's own: one per item, unique in each menu).
TEST(MainCommands, TableCarriesEveryCommandWithItsText) {
  // Some expected texts carry two ampersands. This does not conflict with the one-mnemonic rule,
  // because these texts are only ever compared with their ampersands stripped.
  const std::vector<std::pair<int, const char*>> expected = {
      {32772, "Extract CD track(s) to WAV file\tF8"},
      {32773, "Extract CD track(s) to a Compressed Audio File\tF9"},
      {32775, "Extract a section of the CD\tF10"},
      {32774, "Convert WAV file(s) to Compressed Audio file(s)\tF11"},
      {32809, "Convert Compressed Audio File(s) to WAV file(s)\tF12"},
      {32830, "Re-encode Compressed Audio File(s)"},
      {32802, "Add RIFF-WAV(s) header to MP2 or MP3 file(s)"},
      {32816, "Strip the RIFF-WAV header(s) from MP2 or MP3 file(s)"},
      {32792, "Read From &Local freedb"},
      {32795, "Read &Remote freedb"},
      {32794, "&Read From &CD Player.ini"},
      {32819, "Read CD-&Text"},
      {33000, "Read from &WinampDB"},
      {32869, "Read from &MusicBrainz"},
      {32807, "Save To CDPlayer.ini"},
      {32808, "Save to Local CDDB"},
      {32818, "S&ubmit To Remote freedb"},
      {32827, "freedb B&atch Query"},
      {32806, "Select All\tCtrl+A"},
      {32803, "&Copy album info to Clipboard"},
      {32804, "&Rename Track\tF2"},
      {32836, "All characters &lower case"},
      {32837, "All characters &upper case"},
      {32835, "First character in &Caps"},
      {32834, "&First character of every word in Caps"},
      {32845, "&Swap Artist<->Track"},
      {32810, "Re&fresh Track List\tF5"},
      {32839, "Add / Edit the list of &Genres"},
      {32771, "Settings"},
      {32782, "Configure CD Settings"},
      {32846, "Select the active CD Drive"},
      {32812, "Show the Ripping Status &Details\tF3"},
      {32815, "&Clear Ripping Status"},
      {32783, "Eject CD"},
      {32838, "Configure &Winamp Plugins"},
      {32814, "Media file &Player"},
      {32817, "&Record from Analog Input"},
      {32781, "&System Info"},
      {32813, "&Compare Two Files"},
  };
  for (const auto& [id, text] : expected) {
    const MainCommand* c = FindMainCommand(id);
    // ASSERT ends the test at the first missing id, because c is dereferenced on the next lines.
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(WithoutMnemonic(CommandLabel(c->text)), WithoutMnemonic(CommandLabel(text))) << id;
    // The accelerator is compared only where the expected text names one.
    if (!CommandAccelerator(text).empty()) {
      EXPECT_EQ(CommandAccelerator(c->text), CommandAccelerator(text)) << id;
    }
  }
  // Commands the Part names without a text: present all the same.
  for (int id : {32847, 32848, 32850, 32789, 32790, 32840, 32786, 32798, 32784, 32799})
    EXPECT_NE(FindMainCommand(id), nullptr) << id;
  std::set<int> ids;
  // set::insert reports false in .second for a repeated id, so each duplicate is flagged by its
  // id.
  for (const MainCommand& c : MainCommandTable()) EXPECT_TRUE(ids.insert(c.id).second) << "twice: " << c.id;
  EXPECT_EQ(CommandLabel("Select All\tCtrl+A"), "Select All");
  EXPECT_EQ(CommandAccelerator("Select All\tCtrl+A"), "Ctrl+A");
  EXPECT_EQ(CommandAccelerator("Eject CD"), "");
}

// Alt+letter reaches every item of a menu: each carries one mnemonic, and no two items of the same
// menu (a submenu, the track list's context menu) share it. Accelerators are never given twice.
TEST(MainCommands, MnemonicsAreUniquePerMenuAndAcceleratorsOnce) {
  // Returns the lower-cased letter after the single ampersand. A missing ampersand, or one at the
  // end of the label, yields '?' after the expectation has already failed, so the item is still
  // added and the other checks go on.
  auto mnemonic = [](const std::string& label) {
    const size_t amp = label.find('&');
    EXPECT_NE(amp, std::string::npos) << label;
    EXPECT_EQ(label.find('&', amp + 1), std::string::npos) << "two mnemonics: " << label;
    return amp == std::string::npos || amp + 1 >= label.size() ? '?' : char(std::tolower(label[amp + 1]));
  };
  // Keyed by a menu path built below from the menu number, the context menu and the submenu title,
  // so equal mnemonics in different menus never collide.
  std::map<std::string, std::map<char, std::string>> menus;  // menu -> mnemonic -> item
  // Only commands that also appear in the context menu reach the accelerator count, because the
  // loop continues before that point for all others.
  std::map<std::string, int> accelerators;
  auto add = [&](const std::string& menu, const std::string& label) {
    const char m = mnemonic(label);
    // emplace keeps the existing entry and reports fresh as false, which lets the message name
    // both clashing labels.
    auto [it, fresh] = menus[menu].emplace(m, label);
    EXPECT_TRUE(fresh) << menu << ": \"" << label << "\" and \"" << it->second << "\" share Alt+" << m;
  };
  std::set<std::string> submenus;  // each submenu's title counts once in the menu that holds it
  for (const MainCommand& c : MainCommandTable()) {
    const std::string label = CommandLabel(c.text);
    const std::string parent = std::to_string(int(c.menu));
    // An item in a submenu competes only with its siblings there. The submenu's title then
    // competes once in the parent menu, and the submenus set keeps it from being added again.
    add(c.submenu ? parent + "/" + c.submenu : parent, label);
    if (c.submenu && submenus.insert(parent + "/" + c.submenu).second) add(parent, c.submenu);
    if (!c.inContextMenu) continue;
    add(c.submenu ? std::string("context/") + c.submenu : "context", label);
    if (c.submenu && submenus.insert(std::string("context/") + c.submenu).second) add("context", c.submenu);
    if (const std::string acc = CommandAccelerator(c.text); !acc.empty()) {
      // Post-increment compares the old count, so the second command with the same accelerator
      // fails and the first passes.
      EXPECT_EQ(accelerators[acc]++, 0) << acc << " given twice";
    }
  }
  // The menu bar titles form a menu of their own, so no two top-level titles may share a mnemonic.
  for (const std::string& title : MainMenuTitles()) add("menubar", title);
}

TEST(MainCommands, EnabledRulesFollowTheViewState) {
  using S = ViewState;
  struct Case {
    int id;
    std::set<S> enabledIn;  // with a disc that has tracks
  };
  // Every state except Starting; Starting is covered by the test of disabled reasons below.
  const std::set<S> all = {S::Idle, S::Playing, S::Job, S::NoDisc, S::Settings};
  const std::vector<Case> cases = {
      {cmd::kExtractWav, {S::Idle}},
      {cmd::kExtractCompressed, {S::Idle}},
      {cmd::kExtractSection, {S::Idle}},
      {cmd::kReadRemoteCddb, {S::Idle}},
      {cmd::kSubmitRemote, {S::Idle}},
      {cmd::kConvertWav, {S::Idle, S::NoDisc}},
      {cmd::kDecodeToWav, {S::Idle, S::NoDisc}},
      {cmd::kEject, {S::Idle, S::NoDisc}},
      {cmd::kReencode, {S::Idle, S::Playing, S::NoDisc, S::Settings}},
      {cmd::kSettings, {S::Idle, S::Playing, S::NoDisc, S::Settings}},
      {cmd::kSelectDrive, {S::Idle, S::Playing, S::NoDisc, S::Settings}},
      {cmd::kSaveProfile, {S::Idle, S::Playing, S::NoDisc}},
      {cmd::kCaseLower, {S::Idle}},
      {cmd::kSwapArtistTrack, {S::Idle}},
      {cmd::kPlay, {S::Idle}},
      {cmd::kStop, {S::Playing}},
      {cmd::kNext, {S::Playing}},
      {cmd::kStatusDetails, all},
      {cmd::kStripRiffWav, all},
      {cmd::kBatchQuery, all},
  };
  // Each command is checked in every state of the set. A command must therefore be disabled in
  // each state missing from its list, as well as enabled in the listed ones.
  for (const Case& c : cases)
    for (S s : all) {
      ViewFacts f;
      f.state = s;
      f.hasTracks = true;
      EXPECT_EQ(IsCommandEnabled(c.id, f), c.enabledIn.count(s) == 1) << c.id << " in state " << int(s);
    }
}

// One ViewFacts is changed one fact at a time, so each expectation depends on the assignments
// above it, starting from the defaults with no tracks.
TEST(MainCommands, FactsBeyondTheStateDecide) {
  ViewFacts f;
  f.state = ViewState::Idle;
  f.hasTracks = false;
  EXPECT_FALSE(IsCommandEnabled(cmd::kExtractCompressed, f)) << "a disc without tracks";
  EXPECT_TRUE(IsCommandEnabled(cmd::kCaseUpper, f));
  EXPECT_FALSE(IsCommandEnabled(cmd::kReadWinampDB, f));
  f.winampDbSet = true;
  EXPECT_TRUE(IsCommandEnabled(cmd::kReadWinampDB, f));
  EXPECT_FALSE(IsCommandEnabled(cmd::kDeleteProfile, f)) << "the default profile cannot be deleted";
  f.defaultProfile = false;
  EXPECT_TRUE(IsCommandEnabled(cmd::kDeleteProfile, f));
  // With the last track playing, Next has nowhere to go while Previous stays enabled.
  f.state = ViewState::Playing;
  f.playingLastTrack = true;
  EXPECT_FALSE(IsCommandEnabled(cmd::kNext, f));
  EXPECT_TRUE(IsCommandEnabled(cmd::kPrevious, f));
  EXPECT_FALSE(IsCommandEnabled(cmd::kWinampPlugins, f));
  f.pluginsLoaded = true;
  EXPECT_TRUE(IsCommandEnabled(cmd::kWinampPlugins, f));
}

// A disabled command names the first thing that keeps it from running.
TEST(MainCommands, DisabledCommandsSayWhy) {
  using B = CommandBlock;
  using S = ViewState;
  struct Case {
    int id;
    S state;
    bool hasTracks;
    B expected;
  };
  const std::vector<Case> cases = {
      {cmd::kExtractCompressed, S::Starting, true, B::Starting},
      {cmd::kExtractCompressed, S::NoDisc, false, B::NoDisc},
      {cmd::kExtractCompressed, S::Idle, false, B::NoTracks},
      {cmd::kExtractCompressed, S::Job, true, B::JobRunning},
      {cmd::kReadRemoteCddb, S::Playing, true, B::Playing},
      {cmd::kEject, S::Playing, true, B::Playing},
      {cmd::kSaveProfile, S::Settings, true, B::SettingsOpen},
      {cmd::kSettings, S::Job, true, B::JobRunning},
      {cmd::kStop, S::Idle, true, B::NotPlaying},
      {cmd::kNext, S::Idle, true, B::NotPlaying},
      {cmd::kReadWinampDB, S::Idle, true, B::NoWinampDb},
      {cmd::kReadWinampDB, S::Job, true, B::JobRunning},
      {cmd::kDeleteProfile, S::Idle, true, B::DefaultProfile},
      {cmd::kWinampPlugins, S::Idle, true, B::NoPlugins},
      {cmd::kExtractCompressed, S::Idle, true, B::None},
  };
  // Each case starts from default facts. The expected block is the first reason found for the
  // given state and track count, and the last case shows that an enabled command reports None.
  for (const Case& c : cases) {
    ViewFacts f;
    f.state = c.state;
    f.hasTracks = c.hasTracks;
    EXPECT_EQ(WhyDisabled(c.id, f), c.expected) << c.id << " in state " << int(c.state);
    // Every block other than None must have a non-empty text, and None must have an empty one.
    EXPECT_EQ(std::string(CommandBlockText(c.expected)).empty(), c.expected == B::None);
  }
}

}  // namespace
