/*
 * Tests that CConfig reads and writes its settings file, "Plym Audio CD Ripper.ini", in the
 * program directory that ScopedAppHome sets up for each test. Most tests call Load, change
 * members, call Save, and then read the file back through CIniFile or ReadFile, so each step goes
 * through the real file. The tests cover default values, password scrambling, sections the program
 * does not know, folders stored relative to the program directory, the CDDB site list, the proxy
 * password, profiles and values written through Ini() before Load. LoadedConfig writes a given
 * file and then loads it, so a test can start from any file content.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>

#include "core/Config.h"
#include "core/Paths.h"
#include "support/TestSupport.h"

using plym::test::ReadFile;
using plym::test::ScopedAppHome;
using plym::test::WriteFile;

// A home with no settings file: one Load and one Save must write every default, and the checks
// below read them from the file, not from the object.
TEST(Config, NewFileGetsEveryDefault) {
  ScopedAppHome home;
  CConfig c;
  c.Load();
  c.Save();
  CIniFile ini(home / "Plym Audio CD Ripper.ini");
  EXPECT_EQ(ini.GetValue("General", "FileFormatString", std::string()), "%7-%4");
  EXPECT_EQ(ini.GetValue("General", "RILC", std::string()), "5F 5F 5F 5F 5F 5F 5F 5F 5F 20");
  EXPECT_EQ(ini.GetValue("General", "CDBBTimeOut", 0), 20);
  // Folders in the program directory are stored relative to it.
  EXPECT_EQ(ini.GetValue("General", "MP3OutputDir", std::string()), "my music/");
  EXPECT_EQ(ini.GetValue("General", "CDDBPath", std::string()), "LocalCDDB/");
  EXPECT_EQ(ini.GetValue("CDDB Servers", "NumSites", 0), 2);
  EXPECT_EQ(ini.GetValue("CDDB Servers", "Port1", 0), 8880);
  EXPECT_EQ(c.GetCDDBPath(), home.path() + "/LocalCDDB/");
  struct stat st;
  // Neither Load nor Save creates the CDDB folder.
  EXPECT_NE(stat(c.GetCDDBPath().c_str(), &st), 0);  // made when something is stored there
  ASSERT_EQ(stat((home / "Plym Audio CD Ripper.ini").c_str(), &st), 0);
  // The settings file can hold the scrambled proxy password, so only its owner may read or write
  // it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Config, PasswordScrambleChangesEverySaveAndRestores) {
  // The empty password and one of 79 characters are included. Two scrambles of one password must
  // differ, and each must still unscramble to the same text.
  for (std::string pw : {std::string(), std::string("a"), std::string("secret pass"), std::string(79, 'z')}) {
    auto a = ScramblePassword(pw), b = ScramblePassword(pw);
    EXPECT_NE(a, b);
    EXPECT_EQ(UnscramblePassword(a), pw);
    EXPECT_EQ(UnscramblePassword(b), pw);
  }
  // A password longer than 79 characters comes back cut to 79: 100 'q's give 79.
  EXPECT_EQ(UnscramblePassword(ScramblePassword(std::string(100, 'q'))), std::string(79, 'q'));
}

TEST(Config, UnknownSectionsSurviveSave) {
  ScopedAppHome home;
  // The unknown section, including a line with no '=' in it, must come out of Save byte for byte,
  // in its order.
  WriteFile(home / "Plym Audio CD Ripper.ini", "[Mine]\nkeep=me\nodd line\n[General]\nbNormTrack=1\n");
  CConfig c;
  c.Load();
  EXPECT_EQ(c.bNormTrack, 1);
  c.Save();
  std::string text = ReadFile(home / "Plym Audio CD Ripper.ini");
  EXPECT_NE(text.find("[Mine]\nkeep=me\nodd line\n"), std::string::npos);
}

namespace {

const char kIni[] = "Plym Audio CD Ripper.ini";

// Loads a fresh CConfig from a settings file holding `content`.
struct LoadedConfig {
  // The file is written before Load runs, so the loaded members reflect `content`. A test then
  // holds both the home and the loaded object.
  explicit LoadedConfig(const std::string& content) {
    WriteFile(home / kIni, content);
    config.Load();
  }
  ScopedAppHome home;
  CConfig config;
};

}  // namespace

// An empty MP3OutputDir falls back to "my music/" in the program directory, and RecOutputDir and
// PlayDir, which the file does not name, take the same folder. SplitTrackChar is stored as a
// number: 45 becomes '-'. A value that is not a number reads as 0 ("abc"), and one with trailing
// characters keeps its leading digits ("2x" gives 2).
TEST(Config, LoadFillsDirectoriesAndConvertsValues) {
  LoadedConfig l(
      "[General]\nMP3OutputDir=\nCnvOutputDir=/data/cnv\nSplitTrackChar=45\nCDDBPath=/data/cddb\n"
      "WinampDBPath=/data/winamp\nCDBBTimeOut=abc\nThreadPriority=2x\n");
  const std::string myMusic = l.home.path() + "/my music/";
  EXPECT_EQ(l.config.MP3OutputDir, myMusic);
  EXPECT_EQ(l.config.RecOutputDir, myMusic);
  EXPECT_EQ(l.config.PlayDir, myMusic);
  EXPECT_EQ(l.config.CnvOutputDir, "/data/cnv");
  // The member keeps the value as written, and the getter adds the trailing '/'. CDDBPath and
  // WinampDBPath get the '/' in the member itself.
  EXPECT_EQ(l.config.GetCnvOutputDir(), "/data/cnv/");
  EXPECT_EQ(l.config.SplitTrackChar, '-');
  EXPECT_EQ(l.config.CDBBTimeOut, 0);
  EXPECT_EQ(l.config.ThreadPriority, 2);
  EXPECT_EQ(l.config.CDDBPath, "/data/cddb/");
  EXPECT_EQ(l.config.WinampDBPath, "/data/winamp/");
  EXPECT_EQ(l.config.GetVersion(), "1, 0, 0, 1");
  EXPECT_STREQ(ProgramVersion(), "1.0.0");

  // An empty TempDir stays empty: the system's temporary folder is taken when a job asks.
  EXPECT_EQ(l.config.TempDir, "");
  // TMPDIR is set for the whole process, so its earlier value is put back, or the variable
  // removed, before the test goes on.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string previous = tmpdir ? tmpdir : "";
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(l.config.GetTempDir(), "/var/tmp/");
  if (tmpdir) setenv("TMPDIR", previous.c_str(), 1);
  else unsetenv("TMPDIR");

  // A key missing from the file leaves the member as it is.
  l.config.EncoderType = 7;
  // This second Load reads the same file, which has no EncoderType key.
  l.config.Load();
  EXPECT_EQ(l.config.EncoderType, 7);
}

TEST(Config, RelativeFoldersAreInTheProgramDirectoryAndLoadCreatesNone) {
  // Relative values are resolved against the program directory and get a trailing '/'.
  LoadedConfig l("[General]\nCDDBPath=store\nTempDir=tmp/work\nMP3OutputDir=rips\n");
  EXPECT_EQ(l.config.GetCDDBPath(), l.home.path() + "/store/");
  EXPECT_EQ(l.config.GetTempDir(), l.home.path() + "/tmp/work/");
  EXPECT_EQ(l.config.GetMP3OutputDir(), l.home.path() + "/rips/");
  EXPECT_EQ(l.config.CDDBPath, "store/");  // the setting itself stays relative
  EXPECT_FALSE(plym::FileExists(l.home.path() + "/store"));
}

// Save stores folders that lie under the program directory relative to it, so a copy of the file
// in another directory resolves them there.
TEST(Config, ACopiedProgramDirectoryUsesItsOwnFolders) {
  plym::test::ScopedTempDir copy;
  {
    LoadedConfig l("[General]\nCnvOutputDir=/data/cnv/\n");
    l.config.RecOutputDir = l.home.path() + "/recordings/";
    // The program directory itself is saved as "./", as the check for "TempDir=./" shows.
    l.config.TempDir = l.home.path() + "/";
    l.config.Save();
    const std::string text = ReadFile(l.home / kIni);
    EXPECT_NE(text.find("CDDBPath=LocalCDDB/\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RecOutputDir=recordings/\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TempDir=./\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CnvOutputDir=/data/cnv/\n"), std::string::npos) << text;  // outside: as it is
    WriteFile(copy / kIni, text);
  }
  const std::string previous = plym::GetAppPath();
  // SetAppPath makes `copy` the program directory for the next Load. The earlier path is put back
  // at the end so later tests are unaffected.
  plym::SetAppPath(copy.path());
  CConfig moved;
  moved.Load();
  EXPECT_EQ(moved.GetCDDBPath(), copy.path() + "/LocalCDDB/");
  EXPECT_EQ(moved.GetRecOutputDir(), copy.path() + "/recordings/");
  EXPECT_EQ(moved.GetTempDir(), copy.path() + "/");
  EXPECT_EQ(moved.GetCnvOutputDir(), "/data/cnv/");
  plym::SetAppPath(previous);
}

TEST(Config, SiteListFromFile) {
  struct Case {
    const char* sites;
    int count;
    int active;
    const char* firstAddress;
    int firstPort;
  };
  // A missing section, or a NumSites of zero or below, gives the two default sites with site 0
  // active, even when ActiveSite says 1. A site with no PortN key gets port 0.
  const Case cases[] = {
      {"", 2, 0, "gnudb.gnudb.org", 80},
      {"[CDDB Servers]\nNumSites=0\nActiveSite=1\n", 2, 0, "gnudb.gnudb.org", 80},
      {"[CDDB Servers]\nNumSites=-3\n", 2, 0, "gnudb.gnudb.org", 80},
      {"[CDDB Servers]\nNumSites=1\nActiveSite=0\nAddress0=cddb.local\nPort0=8880\nProtocol0=0\n", 1, 0,
       "cddb.local", 8880},
      {"[CDDB Servers]\nNumSites=2\nActiveSite=1\nAddress0=a\nAddress1=b\n", 2, 1, "a", 0},
  };
  for (const Case& c : cases) {
    LoadedConfig l(c.sites);
    const CDDBSiteList& s = l.config.Sites();
    ASSERT_EQ(s.GetCount(), c.count) << c.sites;
    EXPECT_EQ(s.GetActive(), c.active) << c.sites;
    EXPECT_EQ(s.Get(0).Address, c.firstAddress) << c.sites;
    EXPECT_EQ(s.Get(0).Port, c.firstPort) << c.sites;
  }
}

TEST(Config, DefaultSites) {
  CDDBSiteList s;
  s.SetDefaultSites();
  ASSERT_EQ(s.GetCount(), 2);
  const CDDBSite& http = s.Get(0);
  EXPECT_EQ(http.Address, "gnudb.gnudb.org");
  EXPECT_EQ(http.Location, "freedb, Random freedb server");
  EXPECT_EQ(http.Path, "/~cddb/cddb.cgi");
  EXPECT_EQ(http.Port, 80);
  EXPECT_EQ(http.Protocol, 1);
  EXPECT_EQ(http.Editable, 0);
  const CDDBSite& line = s.Get(1);
  EXPECT_EQ(line.Location, "freedb, freedb, Random freedb server");
  EXPECT_EQ(line.Path, "-");
  EXPECT_EQ(line.Port, 8880);  // where the default host serves the line protocol
  EXPECT_EQ(line.Protocol, 0);

  // AddLocalServer appends an editable "localhost" site and makes it the active one, index 2.
  // ResetAll goes back to the two defaults with site 0 active.
  s.AddLocalServer();
  EXPECT_EQ(s.GetActive(), 2);
  EXPECT_EQ(s.Get(2).Address, "localhost");
  EXPECT_EQ(s.Get(2).Editable, 1);
  s.ResetAll();
  EXPECT_EQ(s.GetCount(), 2);
  EXPECT_EQ(s.GetActive(), 0);
}

TEST(Config, SaveSitesKeepsOlderEntriesBeyondTheCount) {
  // The file starts with three sites and is saved with one. NumSites drops to 1 and Address0 is
  // replaced, but Address2 is left in the file.
  LoadedConfig l("[CDDB Servers]\nNumSites=3\nAddress0=a\nAddress1=b\nAddress2=c\n");
  l.config.Sites().Clear();
  l.config.Sites().Add({"x", "loc", "/p", 81, 1, 1});
  l.config.Save();
  CIniFile ini(l.home / kIni);
  EXPECT_EQ(ini.GetValue("CDDB Servers", "NumSites", 0), 1);
  EXPECT_EQ(ini.GetValue("CDDB Servers", "Address0", std::string()), "x");
  EXPECT_EQ(ini.GetValue("CDDB Servers", "Port0", 0), 81);
  EXPECT_EQ(ini.GetValue("CDDB Servers", "Address2", std::string()), "c");
}

TEST(Config, ProxyPasswordThroughTheFile) {
  ScopedAppHome home;
  std::vector<std::string> lists;
  // Two rounds of Save with the same password must give different section text, because each save
  // scrambles again. In both rounds the plain password must be absent from the file, and a fresh
  // CConfig must still read it back.
  for (int round = 0; round < 2; ++round) {
    CConfig c;
    c.Load();
    c.CDBBUseAuthentication = 1;
    c.ProxyUserName = "me";
    c.SetProxyPassword("pässword 1");
    c.Save();
    std::string text = ReadFile(home / kIni);
    EXPECT_EQ(text.find("pässword"), std::string::npos);
    lists.push_back(text.substr(text.find("[ProxyAuthentication]")));
    CConfig back;
    back.Load();
    EXPECT_EQ(back.GetProxyPassword(), "pässword 1");
    EXPECT_EQ(back.ProxyUserName, "me");
  }
  EXPECT_NE(lists[0], lists[1]);

  // With authentication off the section is neither written nor read.
  CIniFile ini(home / kIni);
  // With authentication off, Load ignores the section (the password reads as empty) and Save
  // leaves it as it stood, so the stored PasswordLength of 2000000000 survives.
  ini.SetValue("General", "CDBBUseAuthentication", 0);
  ini.SetValue("ProxyAuthentication", "PasswordLength", 2000000000);
  ASSERT_TRUE(ini.Flush());
  CConfig off;
  off.Load();
  EXPECT_EQ(off.GetProxyPassword(), "");
  off.Save();
  EXPECT_EQ(CIniFile(home / kIni).GetValue("ProxyAuthentication", "PasswordLength", 0), 2000000000);
  // An absurd stored count does not stall the start.
  ini.Reload();
  ini.SetValue("General", "CDBBUseAuthentication", 1);
  ASSERT_TRUE(ini.Flush());
  CConfig on;
  on.Load();
}

TEST(Config, SaveOrderStoresLibrarySettingsBeforeTheFlush) {
  ScopedAppHome home;
  CConfig c;
  c.Load();
  // The hook runs inside Save before the file is written, so the "Drelo" value it sets is found in
  // the file afterwards.
  c.SetLibrarySettingsHook([](CIniFile& ini) { ini.SetValue("Drelo", "Transport", 3); });
  c.Save();
  EXPECT_EQ(CIniFile(home / kIni).GetValue("Drelo", "Transport", 0), 3);
}

TEST(Config, Profiles) {
  ScopedAppHome home;
  CConfig c;
  c.Load();
  EXPECT_EQ(c.SelectCurrentProfile(), "Default");

  // Save with a profile name also writes "<name>.prf.ini" with the same content as the settings
  // file.
  c.ProfileName = "Jazz";
  c.EncoderType = 4;
  c.Save();
  EXPECT_EQ(ReadFile(home / "Jazz.prf.ini"), ReadFile(home / kIni));

  ASSERT_TRUE(c.SaveCurrentToProfile("Rock"));
  EXPECT_EQ(c.ListProfiles(), (std::vector<std::string>{"Default", "Jazz", "Rock"}));

  // Loading a profile replaces the settings file; a missing profile just reloads the current file.
  c.EncoderType = 9;
  c.Save();
  ASSERT_TRUE(c.LoadProfile("Jazz"));
  EXPECT_EQ(c.EncoderType, 4);
  EXPECT_EQ(c.ProfileName, "Jazz");
  // A failed LoadProfile keeps the loaded members (EncoderType stays 4) but still takes the new
  // name.
  EXPECT_FALSE(c.LoadProfile("Nope"));
  EXPECT_EQ(c.EncoderType, 4);
  EXPECT_EQ(c.ProfileName, "Nope");

  // Deleting switches to the default profile and writes it from the file just loaded.
  ASSERT_TRUE(c.DeleteProfile("Rock"));
  EXPECT_FALSE(plym::FileExists(home / "Rock.prf.ini"));
  EXPECT_EQ(c.ProfileName, "Default");
  EXPECT_EQ(ReadFile(home / "Default.prf.ini"), ReadFile(home / kIni));
  EXPECT_FALSE(c.DeleteProfile("Default"));
  EXPECT_EQ(c.ListProfiles(), (std::vector<std::string>{"Default", "Jazz"}));

  // A profile name names a file in the program directory and nothing else.
  for (const char* bad : {"", ".", "..", "../escape", "a/b"}) {
    EXPECT_FALSE(IsValidProfileName(bad)) << bad;
    EXPECT_FALSE(c.SaveCurrentToProfile(bad)) << bad;
  }
  EXPECT_TRUE(IsValidProfileName("My Jazz 2"));
}

TEST(Config, LoadWritesValuesOtherPartsSetFirst) {
  ScopedAppHome home;
  CConfig c;
  c.Load();
  // A value that another part sets through Ini() before Load must be in the file after Load, and
  // still in Ini().
  c.Ini().SetValue("EncoderSetting_10", "nBitRate", 128);
  c.Load();
  EXPECT_EQ(CIniFile(home / kIni).GetValue("EncoderSetting_10", "nBitRate", 0), 128);
  EXPECT_EQ(c.Ini().GetValue("EncoderSetting_10", "nBitRate", 0), 128);
}
