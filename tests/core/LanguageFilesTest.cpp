// The language files that ship with the program (lang/ of the source tree): every translation
// covers the whole string table and keeps each text's printf conversions, and the program takes
// them from the place it installs them to.
#include <gtest/gtest.h>

#include <set>

#include "core/Language.h"
#include "core/LanguageFile.h"
#include "support/TestSupport.h"

namespace {

using plym::test::ListDirectory;
using plym::test::SourceDir;

struct ShippedFile {
  std::string name;  // without the extension
  LanguageTables tables;
};

// Every '%' and the character after it, sorted.
std::multiset<std::string> Placeholders(const std::string& text) {
  std::multiset<std::string> found;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '%') found.insert(text.substr(i++, 2));
  return found;
}

std::vector<ShippedFile> ShippedTranslations() {
  std::vector<ShippedFile> files;
  const std::string dir = SourceDir() + "/lang";
  const std::string ext = kLanguageFileExtension;
  for (const std::string& file : ListDirectory(dir)) {
    if (file.size() <= ext.size() || file.compare(file.size() - ext.size(), ext.size(), ext) != 0) continue;
    ShippedFile f{file.substr(0, file.size() - ext.size()), {}};
    EXPECT_TRUE(LoadLanguageFile(dir + "/" + file, f.tables)) << file;
    if (f.name != "English") files.push_back(std::move(f));  // English: the built-in texts
  }
  return files;
}

TEST(ShippedLanguageFiles, GermanAndFrenchShip) {
  std::set<std::string> names;
  for (const ShippedFile& f : ShippedTranslations()) names.insert(f.name);
  EXPECT_TRUE(names.count("Deutsch"));
  EXPECT_TRUE(names.count("Français"));
}

TEST(ShippedLanguageFiles, EveryStringIsTranslatedWithItsConversions) {
  for (const ShippedFile& f : ShippedTranslations()) {
    SCOPED_TRACE(f.name);
    for (int id : BuiltinStringIds()) {
      const std::string* text = f.tables.Find(LangEntryKind::String, uint32_t(id));
      if (!text) {
        ADD_FAILURE() << "string " << id << " is missing: \"" << BuiltinString(id) << "\"";
        continue;
      }
      EXPECT_FALSE(text->empty()) << id;
      // Texts that are formats must keep their conversions; the others must not gain any. A text
      // that is no printf format (the placeholder help lists "%1", "%Y", ...) keeps its placeholders.
      if (SameFormatArguments(BuiltinString(id), BuiltinString(id)))
        EXPECT_TRUE(SameFormatArguments(*text, BuiltinString(id))) << id << ": " << *text;
      else
        EXPECT_EQ(Placeholders(*text), Placeholders(BuiltinString(id))) << id << ": " << *text;
    }
    EXPECT_FALSE(f.tables.Find(LangEntryKind::String, 99) == nullptr) << "string 99 names the locale";
  }
}

TEST(ShippedLanguageFiles, NoEntryIsGivenTwiceOrLost) {
  for (const ShippedFile& f : ShippedTranslations()) {
    SCOPED_TRACE(f.name);
    for (LangEntryKind kind : {LangEntryKind::String, LangEntryKind::Menu, LangEntryKind::Dialog}) {
      std::set<uint32_t> keys;
      for (const auto& [key, text] : f.tables.Of(kind)) EXPECT_TRUE(keys.insert(key).second) << "twice: " << key;
    }
    // Numbers below 100 are the locale (99) and the buttons every dialog shares (OK is 1).
    for (const auto& [key, text] : f.tables.strings)
      if (key >= 100) {
        EXPECT_NE(BuiltinString(int(key)), nullptr) << "string " << key << " is not the program's";
      }
  }
}

// The build copies the files beside the executables, where the program looks for them.
TEST(ShippedLanguageFiles, TheProgramListsThem) {
  CLanguage lang;
  lang.SetLanguageFromDirs({plym::test::BinDir() + "/lang"}, "deutsch");
  EXPECT_EQ(lang.GetLanguageName(), "Deutsch");
  EXPECT_EQ(lang.GetLocaleName(), "de_DE");
  EXPECT_EQ(lang.GetString(3050), "Name");
  EXPECT_EQ(lang.GetString(3054), "Größe");
  std::vector<std::string> names;
  for (int i = 0; i < lang.GetLanguageCount(); ++i) names.push_back(lang.GetLanguageName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"Deutsch", "English", "Français"}));
}

}  // namespace
