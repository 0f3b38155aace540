#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/Config.h"
#include "support/TestSupport.h"

using plym::test::ReadFile;
using plym::test::ScopedAppHome;
using plym::test::WriteFile;

TEST(Config, NewFileGetsEveryDefault) {
  ScopedAppHome home;
  CConfig c;
  c.Load();
  c.Save();
  CIniFile ini(home / "Plym Audio CD Ripper.ini");
  EXPECT_EQ(ini.GetValue("General", "FileFormatString", std::string()), "%7-%4");
  EXPECT_EQ(ini.GetValue("General", "RILC", std::string()), "5F 5F 5F 5F 5F 5F 5F 5F 5F 20");
  EXPECT_EQ(ini.GetValue("General", "CDBBTimeOut", 0), 20);
  EXPECT_EQ(ini.GetValue("General", "MP3OutputDir", std::string()), home.path() + "/my music/");
  EXPECT_EQ(ini.GetValue("CDDB Servers", "NumSites", 0), 2);
  EXPECT_EQ(ini.GetValue("CDDB Servers", "Port1", 0), 8880);
  EXPECT_EQ(c.GetCDDBPath(), home.path() + "/LocalCDDB/");
  struct stat st;
  ASSERT_EQ(stat(c.GetCDDBPath().c_str(), &st), 0);
  ASSERT_EQ(stat((home / "Plym Audio CD Ripper.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Config, PasswordScrambleChangesEverySaveAndRestores) {
  for (std::string pw : {std::string(), std::string("a"), std::string("secret pass"), std::string(79, 'z')}) {
    auto a = ScramblePassword(pw), b = ScramblePassword(pw);
    EXPECT_NE(a, b);
    EXPECT_EQ(UnscramblePassword(a), pw);
    EXPECT_EQ(UnscramblePassword(b), pw);
  }
  EXPECT_EQ(UnscramblePassword(ScramblePassword(std::string(100, 'q'))), std::string(79, 'q'));
}

TEST(Config, UnknownSectionsSurviveSave) {
  ScopedAppHome home;
  WriteFile(home / "Plym Audio CD Ripper.ini", "[Mine]\nkeep=me\nodd line\n[General]\nbNormTrack=1\n");
  CConfig c;
  c.Load();
  EXPECT_EQ(c.bNormTrack, 1);
  c.Save();
  std::string text = ReadFile(home / "Plym Audio CD Ripper.ini");
  EXPECT_NE(text.find("[Mine]\nkeep=me\nodd line\n"), std::string::npos);
}
