/*
 * Tests CLanguage: finding language files across folders, parsing entry lines, checking translated
 * printf formats, translating dialogs and menus, writing the missing-text report, choosing a
 * language by menu command and applying its locale. FakeDialog and FakeMenu implement the
 * translatable interfaces in memory, so results are read straight from their fields after
 * TranslateDialog or TranslateMenu. The fixture gives each test a fresh language folder, and Use
 * loads from that folder alone. FormatString and GetString, the free functions, work through the
 * instance set with SetLanguageInstance, which tests reset to null afterwards.
 */
#include <gtest/gtest.h>

#include <locale.h>
#include <unistd.h>

#include <memory>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "support/TestSupport.h"

namespace {

using plym::test::ReadFile;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

// A dialog held in memory: the control list of a form.
struct FakeControl {
  int id;
  ControlKind kind;
  std::string text;
  // Used only by combo boxes; Text joins the items and SetItems replaces them.
  std::vector<std::string> items;
};

// Controls are addressed by position. The index must be below controls.size(), since it is not
// checked.
class FakeDialog : public ITranslatableDialog {
 public:
  std::string caption;
  std::vector<FakeControl> controls;
  std::string Caption() const override { return caption; }
  void SetCaption(const std::string& t) override { caption = t; }
  int ControlCount() const override { return int(controls.size()); }
  int ControlId(int i) const override { return controls[size_t(i)].id; }
  ControlKind Kind(int i) const override { return controls[size_t(i)].kind; }
  // A combo box reports its items joined by "\n", so {"One", "Two"} gives "One\nTwo", which the
  // missing-text report writes as "One\\nTwo".
  std::string Text(int i) const override {
    const FakeControl& c = controls[size_t(i)];
    if (c.kind != ControlKind::ComboBox) return c.text;
    std::string joined;
    for (size_t k = 0; k < c.items.size(); ++k) joined += (k ? "\n" : "") + c.items[k];
    return joined;
  }
  void SetText(int i, const std::string& t) override { controls[size_t(i)].text = t; }
  void SetItems(int i, const std::vector<std::string>& items) override { controls[size_t(i)].items = items; }
};

// A menu tree held in memory.
struct FakeMenu : ITranslatableMenu {
  // sub is set only for Submenu items. Being a unique_ptr, it makes FakeMenu movable but not
  // copyable.
  struct Item {
    MenuItemKind kind;
    int command;
    std::string text;
    std::unique_ptr<FakeMenu> sub;
  };
  std::vector<Item> items;
  // Each builder returns *this, so menus are built by chaining calls.
  FakeMenu& Command(int id, const std::string& t) {
    items.push_back({MenuItemKind::Command, id, t, nullptr});
    return *this;
  }
  FakeMenu& Separator() {
    items.push_back({MenuItemKind::Separator, 0, "", nullptr});
    return *this;
  }
  FakeMenu& Popup(const std::string& t, FakeMenu sub) {
    items.push_back({MenuItemKind::Submenu, 0, t, std::make_unique<FakeMenu>(std::move(sub))});
    return *this;
  }
  int ItemCount() const override { return int(items.size()); }
  MenuItemKind ItemKind(int i) const override { return items[size_t(i)].kind; }
  int CommandId(int i) const override { return items[size_t(i)].command; }
  std::string Text(int i) const override { return items[size_t(i)].text; }
  void SetText(int i, const std::string& t) override { items[size_t(i)].text = t; }
  // Returns null for command and separator items.
  ITranslatableMenu* Submenu(int i) override { return items[size_t(i)].sub.get(); }
};

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { plym::CreateDirectories(langDir); }
  void AddLanguage(const std::string& name, const std::string& content) {
    WriteFile(langDir + "/" + name + ".mivu.lang", content);
  }
  void Use(const std::string& name) { lang.SetLanguageFromDirs({langDir}, name); }

  // dir must be declared before langDir, which is initialized from it.
  ScopedTempDir dir;
  std::string langDir = dir / "lang";
  CLanguage lang;
};

// Entry 0BB8 is string 3000. Tables holds only what the file gives, and every other id falls back
// to the built-in text.
TEST_F(LanguageTest, OnlyOverriddenStringChanges) {
  AddLanguage("test", "#0BB8# \"Changed\"\n");
  Use("test");
  EXPECT_EQ(lang.GetString(3000), "Changed");
  for (int id : {3039, 3127, 3203, 3232}) EXPECT_EQ(lang.GetString(id), BuiltinString(id)) << id;
  LanguageTables t = lang.Tables();
  EXPECT_EQ(t.strings.size(), 1u);
  EXPECT_TRUE(t.menus.empty());
  EXPECT_TRUE(t.dialogs.empty());
}

// REVISION keeps only the version field of the $Id$ text. #0063# is string 99, the locale. Escapes
// are decoded, and text after the closing quote is ignored. An M or D prefix selects the menu or
// dialog table, yet "DABC" followed by a hash is a string key. A repeated key keeps its first
// text.
TEST_F(LanguageTest, ParsesHeadersEntriesAndEscapes) {
  LanguageTables t;
  ParseLanguageText(
      "CODEPAGE=1250\r\n"
      "LANGUAGE=7\n"
      "SUBLANG=2\n"
      "REVISION=$Id: german.mivu.lang,v 1.42 2003/01/01 $\n"
      "#0063# \"de_DE\"\n"
      "#0BE7# \"Ein\\tTab\\nZeile\\rEnde\" trailing\n"
      "#M8030# \"&Datei\"\n"
      "#D0BE00414# \"Beschriftung\"\n"
      "#DABC# \"string key that starts with the hex digit D\"\n"
      "#0BB9 \"no closing hash\"\n"
      "#ZZZZ# \"not hex\"\n"
      "#0BBA# no quotes\n"
      "just a comment\n"
      "#0BBB# \"first\"\n"
      "#0BBB# \"second\"\n",
      t);
  EXPECT_EQ(t.codePage, 1250);
  EXPECT_EQ(t.language, 7);
  EXPECT_EQ(t.subLanguage, 2);
  EXPECT_EQ(t.revision, "1.42");
  ASSERT_NE(t.Find(LangEntryKind::String, 99), nullptr);
  EXPECT_EQ(*t.Find(LangEntryKind::String, 99), "de_DE");
  EXPECT_EQ(*t.Find(LangEntryKind::String, 0x0BE7), "Ein\tTab\nZeile\rEnde");
  EXPECT_EQ(*t.Find(LangEntryKind::Menu, 0x8030), "&Datei");
  EXPECT_EQ(*t.Find(LangEntryKind::Dialog, 0x0BE00414), "Beschriftung");
  EXPECT_NE(t.Find(LangEntryKind::String, 0xDABC), nullptr);
  EXPECT_EQ(*t.Find(LangEntryKind::String, 0x0BBB), "first");
  EXPECT_EQ(t.strings.size(), 5u);
  EXPECT_EQ(t.Find(LangEntryKind::String, 0x0BB9), nullptr);
  EXPECT_EQ(t.Find(LangEntryKind::String, 0x0BBA), nullptr);
}

// With CODEPAGE=1252, a text that is not valid UTF-8 is converted, while one already valid is kept
// byte for byte.
TEST_F(LanguageTest, LegacyCodePageTextBecomesUtf8) {
  LanguageTables t;
  ParseLanguageText("CODEPAGE=1252\n#0BB8# \"K\xF6ln \x80\"\n#0BB9# \"K\xC3\xB6ln\"\n", t);
  EXPECT_EQ(*t.Find(LangEntryKind::String, 3000), "K\xC3\xB6ln \xE2\x82\xAC");
  EXPECT_EQ(*t.Find(LangEntryKind::String, 3001), "K\xC3\xB6ln");  // already UTF-8: kept
}

// Only files with the language extension count, so notes.txt is ignored. Names match without
// regard to case. An unknown or empty name falls back to "english". zulu, found only in the second
// folder, is still chosen.
TEST_F(LanguageTest, AvailableLanguagesAndChoice) {
  AddLanguage("german", "");
  AddLanguage("Dutch", "");
  AddLanguage("english", "");
  WriteFile(langDir + "/notes.txt", "");
  ScopedTempDir other;
  WriteFile(other / "zulu.mivu.lang", "#0BB8# \"zulu\"\n");
  WriteFile(other / "german.mivu.lang", "#0BB8# \"second copy\"\n");
  struct Case {
    const char* asked;
    const char* chosen;
  };
  const Case cases[] = {{"GERMAN", "german"}, {"nosuch", "english"}, {"", "english"}, {"zulu", "zulu"}};
  for (const Case& c : cases) {
    lang.SetLanguageFromDirs({langDir, other.path()}, c.asked);
    EXPECT_EQ(lang.GetLanguageName(), c.chosen) << c.asked;
  }
  lang.SetLanguageFromDirs({langDir, other.path()}, "german");
  EXPECT_EQ(lang.GetString(3000), "");  // the first folder's file wins
  ASSERT_EQ(lang.GetLanguageCount(), 4);
  // The list holds each name once and sorts by byte value, so uppercase "Dutch" precedes the
  // lowercase names.
  const char* sorted[] = {"Dutch", "english", "german", "zulu"};  // byte order
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lang.GetLanguageName(i), sorted[i]);
  EXPECT_EQ(lang.GetLanguageName(4), "");
}

// The folder command 39051 comes first, then the languages from 39052 in sorted order, with the
// current one checked. 39053 is therefore german, and 39054 lies past the list, giving "".
TEST_F(LanguageTest, MenuOfLanguages) {
  AddLanguage("german", "");
  AddLanguage("french", "");
  Use("german");
  auto items = lang.MenuItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].command, 39051);
  EXPECT_EQ(items[0].text, "Open the folder for additional language files");
  EXPECT_EQ(items[1].command, 39052);
  EXPECT_EQ(items[1].text, "french");
  EXPECT_FALSE(items[1].checked);
  EXPECT_EQ(items[2].text, "german");
  EXPECT_TRUE(items[2].checked);
  EXPECT_EQ(lang.LanguageOfCommand(39053), "german");
  EXPECT_EQ(lang.LanguageOfCommand(39051), "");
  EXPECT_EQ(lang.LanguageOfCommand(39054), "");
  EXPECT_EQ(lang.UpdateLocation(), "file://" + langDir + "/");
}

// Entry 0C14 has other conversions, so the built-in format is used. 0C1F adds conversions to a
// text that has none, so the built-in text is returned. GetString still returns the raw
// translation, because it never formats.
TEST_F(LanguageTest, FormatStringRefusesTranslationsWithOtherArguments) {
  AddLanguage("test",
              "#0C06# \"Datei: %s\"\n"                  // 3078, same conversions
              "#0C14# \"Spur %s (%d MB) frei %d\"\n"    // 3140, other conversions
              "#0C1F# \"%s%s%s%n\"\n"                  // 3103, none in the built-in text
              "#0C84# \"%s -> %s%n\"\n");              // 3204, a memory write
  Use("test");
  SetLanguageInstance(&lang);
  EXPECT_EQ(FormatString(3078, "a"), "Datei: a");
  EXPECT_EQ(FormatString(3140, 2, 1.5, 10), " 2 track ( 1.50 MB) Free disk space    10 MB");
  EXPECT_EQ(FormatString(3103), "OK, read only\r\n");
  EXPECT_EQ(GetString(3103), "%s%s%s%n");  // plain texts are not formatted
  EXPECT_NE(FormatString(3204, "a", "b").find("Input filename  : a\nOutput filename : b"), std::string::npos);
  SetLanguageInstance(nullptr);

  // A translation must take its arguments exactly as the built-in text does, flags, width and
  // precision included, and never write memory or ask for a huge field.
  const std::tuple<const char*, const char*, bool> formats[] = {
      {"%d of %s", "%d von %s", true},        {"%4.2f %%", "%4.2f%%", true},    {"100%%", "", true},
      {"%d of %s", "%5d von %-10s", false},   {"%4.2f", "%.1f", false},         {"%d", "%ld", false},
      {"%*d", "%d", false},                   {"%s", "%s %s", false},           {"%d", "%999999999d", false},
      {"%s", "%n", false},                    {"%s %d", "%2$d %1$s", false},    {"%d", "%d%", false}};
  // "%d" and "%ld" differ in length modifier, "%*d" takes an extra argument, positional and
  // trailing lone '%' forms are refused, and "100%%" matches "" because neither has a conversion.
  for (auto [a, b, same] : formats) EXPECT_EQ(SameFormatArguments(a, b), same) << a << " / " << b;
}

// A dialog key is the dialog id times 65536 plus the control id, with 0 for the caption. 3040 is
// 0x0BE0 and control 1044 is 0x414. Control 1 takes string 1 from the string table. Edit fields,
// controls without entries and id -1 keep their text.
TEST_F(LanguageTest, TranslatesDialogs) {
  AddLanguage("test",
              "#D0BE00000# \"Einstellungen\"\n"        // dialog 3040 caption
              "#D0BE00414# \"Ausgabe\"\n"              // control 1044
              "#D0BE00415# \"Eins\\nZwei\\nDrei\"\n"   // combo 1045
              "#D0BE00416# \"edit fields keep their text\"\n"
              "#0001# \"Ja\"\n");                      // control 1 uses string 1
  Use("test");
  FakeDialog d;
  d.caption = "Settings";
  d.controls = {{1044, ControlKind::Label, "Output", {}},
                {1045, ControlKind::ComboBox, "", {"One", "Two"}},
                {1046, ControlKind::EditField, "typed", {}},
                {1, ControlKind::Button, "OK", {}},
                {2, ControlKind::Button, "Cancel", {}},
                {1047, ControlKind::CheckBox, "No entry", {}},
                {-1, ControlKind::Label, "static", {}}};
  lang.TranslateDialog(d, 3040);
  EXPECT_EQ(d.caption, "Einstellungen");
  EXPECT_EQ(d.controls[0].text, "Ausgabe");
  EXPECT_EQ(d.controls[1].items, (std::vector<std::string>{"Eins", "Zwei", "Drei"}));
  EXPECT_EQ(d.controls[2].text, "typed");
  EXPECT_EQ(d.controls[3].text, "Ja");
  EXPECT_EQ(d.controls[4].text, "Cancel");
  EXPECT_EQ(d.controls[5].text, "No entry");
  EXPECT_EQ(d.controls[6].text, "static");
}

// Built anew on each call, since FakeMenu cannot be copied. The Language popup is left empty.
FakeMenu MainMenu() {
  FakeMenu recent;
  recent.Command(200, "Recent one");
  FakeMenu file;
  file.Command(100, "&Open").Separator().Popup("Recent", std::move(recent)).Command(101, "E&xit");
  FakeMenu options;
  options.Popup("&Language", FakeMenu{}).Command(102, "&Settings");
  FakeMenu menu;
  menu.Popup("&File", std::move(file)).Popup("&Options", std::move(options));
  return menu;
}

// Command items are keyed by command id, so 0064 is 100 and 00C8 is 200. Submenus are numbered
// depth first, so Recent gets 0 and Language gets 1.
TEST_F(LanguageTest, TranslatesMenus) {
  // Menu 3028: titles "#Datei#Optionen#"; submenus numbered 3028 * 65536 + 0, 1 depth first.
  AddLanguage("test",
              "#MBD4# \"#Datei#Optionen#\"\n"
              "#M0064# \"&Öffnen\"\n"
              "#MBD40000# \"Zuletzt\"\n"
              "#MBD40001# \"&Sprache\"\n"
              "#M00C8# \"Eins\"\n");
  Use("test");
  FakeMenu menu = MainMenu();
  lang.TranslateMenu(menu, 3028);
  EXPECT_EQ(menu.items[0].text, "Datei");
  EXPECT_EQ(menu.items[1].text, "Optionen");
  FakeMenu& file = *menu.items[0].sub;
  EXPECT_EQ(file.items[0].text, "&Öffnen");
  EXPECT_EQ(file.items[2].text, "Zuletzt");
  EXPECT_EQ(file.items[2].sub->items[0].text, "Eins");
  EXPECT_EQ(file.items[3].text, "E&xit");  // no entry: built-in text stays
  EXPECT_EQ(menu.items[1].sub->items[0].text, "&Sprache");
  EXPECT_EQ(menu.items[1].sub->items[1].text, "&Settings");
}

// The second round repeats every lookup, yet each report line appears once. The translated label
// and the empty label 1046 are absent. String 3039 (0BDF) is reported with its built-in text. The
// top menu titles are written with a four-digit key, "M0BD4".
TEST_F(LanguageTest, MissingTextReportHoldsEachLineOnce) {
  AddLanguage("test", "#D0BE00414# \"Ausgabe\"\n#M0064# \"&Öffnen\"\n");
  Use("test");
  std::string report = dir / "missing.txt";
  lang.SetMissingReport(report);
  for (int round = 0; round < 2; ++round) {
    FakeDialog d;
    d.caption = "Settings";
    d.controls = {{1044, ControlKind::Label, "Output", {}},
                  {1045, ControlKind::ComboBox, "", {"One", "Two"}},
                  {1046, ControlKind::Label, "", {}},
                  {2, ControlKind::Button, "Cancel\tnow", {}}};
    lang.TranslateDialog(d, 3040);
    FakeMenu menu = MainMenu();
    lang.TranslateMenu(menu, 3028);
    lang.GetString(3039);
    lang.GetString(6);  // no built-in text either: nothing to report
  }
  EXPECT_EQ(ReadFile(report),
            "#D0BE00000# \"Settings\"\n"
            "#D0BE00415# \"One\\nTwo\"\n"
            "#0002# \"Cancel\\tnow\"\n"
            "#M0BD4# \"#&File#&Options#\"\n"
            "#MBD40000# \"Recent\"\n"
            "#M00C8# \"Recent one\"\n"
            "#M0065# \"E&xit\"\n"
            "#MBD40001# \"&Language\"\n"
            "#M0066# \"&Settings\"\n"
            "#0BDF# \"no artist\"\n");
}

// Without a file the name is kept and built-in texts are used. The locale is empty because string
// 99 is absent.
TEST_F(LanguageTest, MissingFileLeavesBuiltInTexts) {
  Use("english");  // no file at all
  EXPECT_EQ(lang.GetLanguageName(), "english");
  EXPECT_EQ(lang.GetString(3127), "Unknown");
  EXPECT_EQ(lang.GetLocaleName(), "");
}

}  // namespace

namespace {

// The report path is a symbolic link, and writing the report must leave the link's target
// unchanged.
TEST_F(LanguageTest, MissingTextReportDoesNotFollowLinks) {
  Use("english");
  std::string target = dir / "target.txt";
  WriteFile(target, "untouched\n");
  std::string report = dir / "missing.txt";
  ASSERT_EQ(symlink(target.c_str(), report.c_str()), 0);
  lang.SetMissingReport(report);
  lang.GetString(3039);
  EXPECT_EQ(ReadFile(target), "untouched\n");
}

// The ini turns reporting off, so MissingReportPath stays empty. With no language stored, the
// shipped English file is chosen. Choosing german loads it, switches GetString and saves the name
// under General/Language.
TEST(LanguageChoice, MenuCommandLoadsStoresAndSaves) {
  plym::test::ScopedAppHome home;
  plym::CreateDirectories(home / "lang");
  WriteFile(home / "lang/german.mivu.lang", "#0BDF# \"kein Interpret\"\n");
  WriteFile(home / "Plym Audio CD Ripper.ini", "[Debug]\nReportMissingLangIDs=0\n");
  CConfig config;
  config.Load();
  CLanguage lang;
  SetConfigInstance(&config);
  SetLanguageInstance(&lang);
  lang.SetLanguage(home.path(), config.Language);
  EXPECT_EQ(lang.GetLanguageName(), "English");  // the shipped file of the built-in texts
  EXPECT_FALSE(ChooseLanguageCommand(kLanguageMenuCheckUpdates));
  int command = 0;  // the shipped languages are listed too
  for (const LanguageMenuItem& item : lang.MenuItems())
    if (item.text == "german") command = item.command;
  ASSERT_GE(command, kLanguageMenuFirst);
  EXPECT_TRUE(ChooseLanguageCommand(command));
  EXPECT_EQ(GetString(3039), "kein Interpret");
  EXPECT_EQ(CIniFile(home / "Plym Audio CD Ripper.ini").GetValue("General", "Language", std::string()), "german");
  EXPECT_EQ(lang.MissingReportPath(), "");
  SetLanguageInstance(nullptr);
  SetConfigInstance(nullptr);
}

// An unknown locale changes nothing. C.UTF-8 sets the character type, while LC_NUMERIC stays "C"
// so numbers keep the plain form. The original locale is restored at the end.
TEST(LanguageLocale, OnlyUtf8LocalesAreTakenAndNumbersStayPlain) {
  std::string before = setlocale(LC_ALL, nullptr);
  ApplyLanguageLocale("no_such_locale");
  EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), before);
  ApplyLanguageLocale("C.UTF-8");
  EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C.UTF-8");
  EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
  setlocale(LC_ALL, before.c_str());
}

}  // namespace
