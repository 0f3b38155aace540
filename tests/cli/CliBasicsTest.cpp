// plym-cli's start, settings commands, genre listing, help and version, run as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/IniFile.h"
#include "core/Paths.h"
#include "support/TestSupport.h"

namespace {

using plym::test::BinDir;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

const char kIni[] = "Plym Audio CD Ripper.ini";

RunResult Cli(const std::string& home, std::vector<std::string> args) {
  args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home});
  return RunProgram(args);
}

// Every key of the settings file with its default; @TMP@ is the system's temporary directory.
// Folders in the program directory are stored relative to it.
const char kDefaults[] =
    "[General]\n"
    "MP3OutputDir=my music/\nCnvOutputDir=my music/\nRecOutputDir=my music/\n"
    "MP3InputDir=my music/\nWAVInputDir=my music/\nPlayDir=my music/\nTempDir=@TMP@\n"
    "bNormTrack=0\nOutputRiffWavaFile=0\nRetainWavFile=0\nDeleteWAVAfterConversion=0\nWinEncoder=1\n"
    "M3UPlayList=0\nPLSPlayList=0\nFileFormatString=%7-%4\nPlsFileFormatString=playlist\n"
    "SplitTrackName=0\nSplitTrackChar=47\nRILC=5F 5F 5F 5F 5F 5F 5F 5F 5F 20\nEncoderType=0\n"
    "PCopyEncType=0\nThreadPriority=0\nNormLowLevel=90\nNormHighLevel=98\nLNormFactor=90\nHNormFactor=98\n"
    "ID3Version=2\nID3V2TrackNumber=0\nID3EncodedBy=\nID3Comment=\nAutoRip=0\nEjectWhenFinished=0\n"
    "SelectAllCDTracks=1\nAutoShutDown=0\nOverwriteExisting=0\nKeepDirLayout=1\nFileOpenRecursive=0\nConvertJobs=0\n"
    "CDPlayDigital=0\nRecordingDevice=0\nRecordAddSeqNr=1\nRecordEncoderType=-1\n"
    "CDDBPath=LocalCDDB/\nWinampDBPath=\nLocalCDDBType=0\nCDBBLongDirNames=1\nCDDBWriteAsDosFile=0\n"
    "SaveToLocalCDDB=1\nSaveToCDPlayer=0\nCDBBAutoConnect=0\nCDDDEmailAddress=\nCDDDProxyAddress=\n"
    "CDBBProxyPort=80\nCDBBUseProxy=0\nCDBBUseAuthentication=0\nCDBBTimeOut=20\nCDDBSubmitVia=1\n"
    "ProfileName=\nLanguage=\nFNBufferSize=64000\nExtEncPath=\nExtEncOpts=\n"
    "[CDDB]\n"
    "CDDBESubmitAddr=cddb-submit@gnudb.org\nCDDBHSubmitAddr=gnudb.gnudb.org\nCDDBESubmitServer=\n"
    "[StatusNotification]\n"
    "UseStatusServer=0\nStatusServer=localhost\nStatusServerPort=4242\n"
    "[CDDB Servers]\n"
    "NumSites=2\nActiveSite=0\n"
    "Address0=gnudb.gnudb.org\nLocation0=freedb, Random freedb server\nPath0=/~cddb/cddb.cgi\nPort0=80\n"
    "Protocol0=1\nEditable0=0\n"
    "Address1=gnudb.gnudb.org\nLocation1=freedb, freedb, Random freedb server\nPath1=-\nPort1=8880\n"
    "Protocol1=0\nEditable1=0\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
    text.replace(p, from.size(), to);
  return text;
}

TEST(CliConfig, FreshProgramDirectoryGetsEveryDefault) {
  ScopedTempDir home;
  RunResult r = Cli(home.path(), {"config", "show"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat((home / kIni).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(r.out, ReadFile(home / kIni));

  CIniFile ini(home / kIni);
  std::string expected = Replace(Replace(kDefaults, "@HOME@", home.path()), "@TMP@", plym::GetSystemTempDir());
  std::string section;
  size_t count = 0;
  for (size_t pos = 0; pos < expected.size();) {
    size_t nl = expected.find('\n', pos);
    std::string line = expected.substr(pos, nl - pos);
    pos = nl + 1;
    if (line[0] == '[') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    std::string key = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
    EXPECT_TRUE(ini.HasKey(section, key)) << section << "/" << key;
    EXPECT_EQ(ini.GetValue(section, key, std::string("<missing>")), value) << section << "/" << key;
    ++count;
  }
  EXPECT_EQ(count, 82u);
  EXPECT_FALSE(plym::IsDirectory(home / "LocalCDDB"));  // made when something is stored there
}

TEST(CliConfig, GetAndSet) {
  ScopedTempDir home;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  };
  const Case cases[] = {
      {{"config", "get", "General", "MP3OutputDir"}, 0, home.path() + "/my music/\n"},
      {{"config", "get", "general", "cdbbtimeout"}, 0, "20\n"},
      {{"config", "set", "General", "CDBBTimeOut", "45"}, 0, ""},
      {{"config", "get", "General", "CDBBTimeOut"}, 0, "45\n"},
      {{"config", "set", "Mine", "Key", "kept"}, 0, ""},
      {{"config", "get", "Mine", "Key"}, 0, "kept\n"},
      {{"config", "get", "General", "NoSuchKey"}, 1, ""},
      {{"config", "get", "General"}, 2, ""},
      {{"config", "frobnicate"}, 2, ""},
  };
  for (const Case& c : cases) {
    RunResult r = Cli(home.path(), c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << " " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

TEST(CliGenres, ListsTheTableWithTheUserFile) {
  ScopedTempDir home;
  plym::CreateDirectories(home / "LocalCDDB");
  WriteFile(home / "LocalCDDB/MivuGenres.txt", "255\tPsytrance\tmisc\n8\tJAZZ\tblues\n");
  RunResult r = Cli(home.path(), {"genres"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 36), "0\tBlues\tblues\n1\tClassic Rock\trock\n2\t");
  EXPECT_NE(r.out.find("\n254\tData\tdata\n255\tUnknown\tmisc\n255\tPsytrance\tmisc\n"), std::string::npos);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 151);

  r = Cli(home.path(), {"genres", "--user"});
  EXPECT_EQ(r.out, "255\tPsytrance\tmisc\n");
  // The user's file is read, never rewritten (not even to drop the built-in it repeats).
  EXPECT_EQ(ReadFile(home / "LocalCDDB/MivuGenres.txt"), "255\tPsytrance\tmisc\n8\tJAZZ\tblues\n");
  EXPECT_EQ(Cli(home.path(), {"genres", "--bogus"}).exitCode, 2);
}

TEST(CliBasics, HelpVersionAndErrors) {
  ScopedTempDir home;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* inOut;  // text the standard output must hold
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: plym-cli"},
      {{"--version"}, 0, "1, 0, 0, 1"},
      {{"config", "--help"}, 0, "config get SECTION KEY"},
      {{"genres", "--help"}, 0, "plym-cli genres"},
      {{"nosuchcommand"}, 2, ""},
      {{"--nosuchoption"}, 2, ""},
      {{}, 2, ""},
  };
  for (const Case& c : cases) {
    RunResult r = Cli(home.path(), c.args);
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.exitCode, c.exitCode) << what;
    EXPECT_NE(r.out.find(c.inOut), std::string::npos) << what << ": " << r.out;
    if (c.exitCode != 0) {
      EXPECT_FALSE(r.err.empty()) << what;
    }
  }
}

// A copy of plym-cli in a folder named Release uses the folder's parent as program directory; an
// environment PLYM_HOME wins over it.
TEST(CliBasics, ProgramDirectoryOfAnInstalledCopy) {
  ScopedTempDir root;
  plym::CreateDirectories(root / "Release");
  std::string exe = root / "Release/plym-cli";
  std::filesystem::copy_file(BinDir() + "/plym-cli", exe);
  RunResult r = RunProgram({"env", "-u", "PLYM_HOME", exe, "config", "get", "General", "CDDBPath"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, root.path() + "/LocalCDDB/\n");
  EXPECT_TRUE(plym::FileExists(root / kIni));

  ScopedTempDir other;
  r = RunProgram({"env", "PLYM_HOME=" + other.path() + "/new", exe, "config", "get", "General", "PlayDir"});
  EXPECT_EQ(r.out, other.path() + "/new/my music/\n");
}

TEST(CliBasics, ReadOnlyProgramFolderFallsBackToXdgDataHome) {
  // Every folder is writable for root: run the copy as an unprivileged user then.
  std::vector<std::string> argv;
  if (geteuid() == 0) {
    if (!plym::test::HaveProgram("setpriv")) GTEST_SKIP() << "needs setpriv to drop root";
    argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  ScopedTempDir root;
  plym::CreateDirectories(root / "bin");
  plym::CreateDirectories(root / "xdg");
  std::string exe = root / "bin/plym-cli";
  std::filesystem::copy_file(BinDir() + "/plym-cli", exe);
  chmod(root.path().c_str(), 0755);
  chmod((root / "xdg").c_str(), 0777);
  chmod((root / "bin").c_str(), 0555);
  for (std::string a : {"env", "-u", "PLYM_HOME", "HOME=/nonexistent"}) argv.push_back(a);
  for (std::string a : {"XDG_DATA_HOME=" + root.path() + "/xdg", exe, std::string("config"), std::string("get"),
                        std::string("General"), std::string("MP3OutputDir")})
    argv.push_back(a);
  RunResult r = RunProgram(argv);
  chmod((root / "bin").c_str(), 0755);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, root.path() + "/xdg/plym-audio-cd-ripper/my music/\n");
  EXPECT_FALSE(plym::FileExists(root / kIni));
}

}  // namespace
