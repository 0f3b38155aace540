// The shipped German and French language files translate every settings page (the sheet's six
// pages, every encoder's page, the sub-dialogs) and every command of the main menu: with the
// missing-text report on, showing them in those languages reports nothing.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/Language.h"
#include "models/MainCommands.h"
#include "models/SettingsTestSupport.h"
#include "models/settings/ConfigSheet.h"
#include "models/settings/EncoderSettingsPage.h"
#include "models/settings/FilenamePage.h"
#include "models/settings/RemoteCddbPage.h"

using namespace plym::settings;

namespace plym::test {
namespace {

const char* const kShipped[] = {"Deutsch", "Français"};

// Lines of the report whose texts are data, not words: drive and encoder names (the encoder pages'
// captions too), codecs found on the machine, the file name previews; and the one label a language
// file cannot hold (the replacement of '"', whose text is a double quote). Their controls keep what
// the program shows.
bool IsData(const std::string& line) {
  for (const char* key : {"#D06020426#", "#D0BDB03FC#", "#D008A0514#", "#D008A0515#", "#D0BF40435#",
                          "#D0BF40436#", "#D0BF40437#", "#D0BF40439#", "#D0BF57A47#"})
    if (line.rfind(key, 0) == 0) return true;
  for (int page : RegisteredEncoderPages()) {
    char caption[16];
    std::snprintf(caption, sizeof caption, "#D%04X0000#", page);
    if (line.rfind(caption, 0) == 0) return true;
  }
  return false;
}

class ShippedTranslations : public SettingsTest {
 protected:
  // Shows every page in `language` and returns what the report lists.
  std::string MissingTexts(const std::string& language) {
    CLanguage lang;
    SetLanguageInstance(&lang);
    lang.SetLanguageFromDirs({SourceDir() + "/lang"}, language);
    EXPECT_EQ(lang.GetLanguageName(), language);
    const std::string report = env / ("missing-" + language + ".txt");
    lang.SetMissingReport(report);
    {
      CConfigSheetModel sheet(kSettingsStartPage, lib);
      for (int i = 0; i < kSheetPageCount; ++i) sheet.Show(i);
      std::string rilc = Config().RILC;
      CCharSubstModel charSubst(rilc);
      charSubst.Create();
      CSubmitOptionsModel submit;
      submit.Create();
      for (int id = -1; id <= kLastEncoderId; ++id)
        if (std::unique_ptr<CEncoder> encoder = CreateEncoderObject(id))
          CreateEncoderSettingsPage(*encoder)->Create();
    }
    SetLanguageInstance(nullptr);
    std::string missing;
    std::istringstream lines(ReadFile(report));
    for (std::string line; std::getline(lines, line);)
      if (!IsData(line)) missing += line + "\n";
    return missing;
  }
};

TEST_F(ShippedTranslations, EverySettingsPageIsTranslated) {
  for (const char* language : kShipped) EXPECT_EQ(MissingTexts(language), "") << language;
}

TEST(ShippedMenuTranslations, EveryMenuCommandAndTitleIsTranslated) {
  for (const char* language : kShipped) {
    SCOPED_TRACE(language);
    CLanguage lang;
    lang.SetLanguageFromDirs({SourceDir() + "/lang"}, language);
    const LanguageTables tables = lang.Tables();
    for (const MainCommand& c : MainCommandTable())
      EXPECT_NE(tables.Find(LangEntryKind::Menu, uint32_t(c.id)), nullptr) << c.id << " " << c.text;
    const std::string* titles = tables.Find(LangEntryKind::Menu, kMainMenuId);
    ASSERT_NE(titles, nullptr);
    EXPECT_EQ(std::count(titles->begin(), titles->end(), '#'), int(MainMenuTitles().size()) + 1);
    for (uint32_t submenu : {uint32_t(kMainMenuId) << 16, uint32_t(kContextMenuId) << 16})
      EXPECT_NE(tables.Find(LangEntryKind::Menu, submenu), nullptr) << submenu;
  }
}

}  // namespace
}  // namespace plym::test
