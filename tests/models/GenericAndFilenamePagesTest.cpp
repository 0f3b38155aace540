// The Generic, Filenames and Local CDDB pages: folder rules, range checks, the format check and its
// preview, the split character and the character substitution.
#include "models/SettingsTestSupport.h"
#include "models/settings/FilenamePage.h"
#include "models/settings/GenericPage.h"
#include "models/settings/LocalCddbPage.h"

using namespace plym::settings;

namespace plym::test {
namespace {

class Pages : public ::testing::Test {
 protected:
  DiscTestEnvironment env;
  CConfig& config = env.config();
};

// Each of the three pages stores a typed folder with one trailing slash added when it is missing,
// and leaves an empty folder empty.
TEST_F(Pages, FoldersGetATrailingSlashUnlessEmpty) {
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {{"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"", ""}, {"rel/dir", "rel/dir/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CGenericPageModel generic;
    generic.SetText(kTempDir, c.typed);
    generic.Store();
    EXPECT_EQ(config.TempDir, c.stored);
    CFilenamePageModel names;
    names.SetText(kOutputDir, c.typed);
    names.Store();
    EXPECT_EQ(config.MP3OutputDir, c.stored);
    CLocalCddbPageModel local;
    local.SetText(kCddbPath, c.typed);
    local.Store();
    EXPECT_EQ(config.CDDBPath, c.stored);
  }
}

TEST_F(Pages, NormalizationFactorsMustLieBetweenOneAndHundred) {
  struct Case {
    int field, value;
    bool accepted;
  } cases[] = {{kLNormFactor, 0, false},  {kLNormFactor, 1, true},    {kLNormFactor, 100, true},
               {kLNormFactor, 101, false}, {kHNormFactor, -5, false}, {kHNormFactor, 98, true},
               {kNormLowLevel, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + "=" + std::to_string(c.value));
    CGenericPageModel page;
    page.SetValue(c.field, c.value);
    auto error = page.Validate();
    EXPECT_EQ(!error, c.accepted);
    if (error) {
      EXPECT_EQ(error->field, c.field);
      EXPECT_EQ(error->message, "Please enter an integer between 1 and 100.");
    }
  }
  // A factor that is not above 0 is stored as 1 even without the check.
  CGenericPageModel page;
  page.SetValue(kLNormFactor, -3);
  page.Store();
  EXPECT_EQ(config.LNormFactor, 1);
}

TEST_F(Pages, TheTagVersionIsStoredAtOnceAndDefaultsOnlyFillTheFields) {
  config.ID3Version = 1;
  CGenericPageModel page;
  page.SetText(kTagComment, "typed");
  // The tag version and the comment reach config at once, before any Store.
  page.SetValue(kId3Version, 0);
  EXPECT_EQ(config.ID3Version, 0);
  EXPECT_EQ(config.ID3Comment, "typed");
  // Defaults only fills the page's fields; config.ID3Version keeps the 0 stored above.
  page.Defaults();
  EXPECT_EQ(page.Value(kId3Version), 3);
  EXPECT_EQ(page.Text(kEncodedBy), "Plym Audio CD Ripper");
  EXPECT_EQ(page.Value(kLNormFactor), 90);
  EXPECT_EQ(config.ID3Version, 0);
}

TEST_F(Pages, TheTrackFormatNeedsAPercentSign) {
  CFilenamePageModel page;
  page.SetText(kFileFormat, "%1/%2/%7 %4");
  EXPECT_EQ(page.Text(kFileFormatPreview), "Artist/Title/Track Number Leading 0 Track Name");
  EXPECT_FALSE(page.Validate());
  page.SetText(kFileFormat, "fixed name");
  // A format with no percent sign is refused, and the field and its preview are reset to "%7-%4".
  auto error = page.Validate();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "incorrect output format ");
  EXPECT_EQ(page.Text(kFileFormat), "%7-%4");
  EXPECT_EQ(page.Text(kFileFormatPreview), "Track Number Leading 0-Track Name");
}

TEST_F(Pages, TheSplitCharacterIsTheFirstPlainCharacterTyped) {
  struct Case {
    const char* typed;
    int stored;
  } cases[] = {{"-", '-'}, {"|x", '|'}, {"", '/'}, {"\xc3\xa9", '/'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    config.SplitTrackChar = '/';
    CFilenamePageModel page;
    page.SetText(kSplitChar, c.typed);
    page.Store();
    EXPECT_EQ(config.SplitTrackChar, c.stored);
  }
}

TEST_F(Pages, CharacterSubstitutionEditsTheTableOfThePage) {
  // The table is a row of hex byte codes, and an entry of 00 shows as an empty field.
  config.RILC = "5F 5F 00 5F 5F 5F 5F 5F 5F 20";
  CFilenamePageModel page;
  PageAction action = page.Click(kCharSubst);
  ASSERT_EQ(action.kind, PageAction::Kind::SubDialog);
  CPageModel& dialog = *action.dialog;
  EXPECT_EQ(dialog.Text(CCharSubstModel::kFirstField + 0), "_");
  EXPECT_EQ(dialog.Text(CCharSubstModel::kFirstField + 2), "");  // 00: removed
  EXPECT_EQ(dialog.Text(CCharSubstModel::kFirstField + 9), " ");
  dialog.SetText(CCharSubstModel::kFirstField + 8, "\xc3\xa9");
  // A replacement made of bytes above 0x7F gets an error from Validate.
  ASSERT_TRUE(dialog.Validate());
  dialog.SetText(CCharSubstModel::kFirstField + 8, "x");
  dialog.SetText(CCharSubstModel::kFirstField + 9, "");
  ASSERT_FALSE(dialog.Validate());
  dialog.Store();
  // Refresh takes the stored dialog values into the page's copy of the table, so 'x' becomes 78
  // and the emptied field becomes 00.
  page.Refresh();
  EXPECT_EQ(page.Rilc(), "5F 5F 00 5F 5F 5F 5F 5F 78 00 ");
  page.SetText(kFileFormat, "%4?");
  EXPECT_EQ(page.Text(kFileFormatPreview), "TrackName?");
  // The preview uses the page's edited table, while config.RILC keeps the old table until the page
  // is stored.
  EXPECT_EQ(config.RILC, "5F 5F 00 5F 5F 5F 5F 5F 5F 20");
  page.Store();
  EXPECT_EQ(config.RILC, "5F 5F 00 5F 5F 5F 5F 5F 78 00 ");
}

TEST_F(Pages, LocalCddbLayoutIsOneOfTwoRadioButtons) {
  config.LocalCDDBType = 0;
  CLocalCddbPageModel page;
  EXPECT_EQ(page.Value(kWindowsFormat), 1);
  // Setting the Unix button clears the Windows one, and LocalCDDBType stores 1 for Unix.
  page.SetValue(kUnixFormat, 1);
  EXPECT_EQ(page.Value(kWindowsFormat), 0);
  page.Store();
  EXPECT_EQ(config.LocalCDDBType, 1);
  // Defaults sets the path to LocalCDDB/ under the program folder and selects the Windows layout
  // again.
  page.Defaults();
  EXPECT_EQ(page.Text(kCddbPath), config.GetAppPath() + "/LocalCDDB/");
  EXPECT_EQ(page.Value(kWindowsFormat), 1);
}

}  // namespace
}  // namespace plym::test
