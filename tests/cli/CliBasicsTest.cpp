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

// File name of the settings file the program keeps in its home folder. The tests read and rewrite
// this file directly.
const char kIni[] = "Plym Audio CD Ripper.ini";

// Runs the built plym-cli with --home set to the given folder, so each run keeps its settings and
// data there and not in the user's real folders. args are the words after those options.
RunResult Cli(const std::string& home, std::vector<std::string> args) {
  args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home});
  return RunProgram(args);
}

// Every key of the settings file with its default. Folders in the portable folder are stored
// relative to it; TempDir stays empty: the system's temporary folder is taken when a job needs it.
const char kDefaults[] =
    "[General]\n"
    "MP3OutputDir=my music/\nCnvOutputDir=my music/\nRecOutputDir=my music/\n"
    "MP3InputDir=my music/\nWAVInputDir=my music/\nPlayDir=my music/\nTempDir=\n"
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

// Replaces every occurrence of from with to. The search resumes after the inserted text, so a
// replacement that contains from, such as "a" to "aa", is not scanned again and the loop ends.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
    text.replace(p, from.size(), to);
  return text;
}

TEST(CliConfig, FreshProgramDirectoryGetsEveryDefault) {
  ScopedTempDir home;
  // On a fresh home, a command that loads the settings writes the file with every default, and
  // config show then prints it.
  RunResult r = Cli(home.path(), {"config", "show"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat((home / kIni).c_str(), &st), 0);
  // Only the owner may read or write the settings file (0600). The mask leaves out the file-type
  // bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // config show prints the file exactly as it is on disk.
  EXPECT_EQ(r.out, ReadFile(home / kIni));

  CIniFile ini(home / kIni);
  std::string expected = Replace(kDefaults, "@HOME@", home.path());
  std::string section;
  size_t count = 0;
  // Walks the expected text line by line. Every line ends in '\n', so nl is never npos, and pos
  // lands exactly on the text's size after the last line.
  for (size_t pos = 0; pos < expected.size();) {
    size_t nl = expected.find('\n', pos);
    std::string line = expected.substr(pos, nl - pos);
    pos = nl + 1;
    // A "[Name]" line only switches the section that the following keys are checked in. It is not
    // counted.
    if (line[0] == '[') {
      // Drops the brackets, so "[CDDB Servers]" gives "CDDB Servers".
      section = line.substr(1, line.size() - 2);
      continue;
    }
    // Splits at the first '='. Values with commas or spaces, like Location1, stay whole, and
    // "TempDir=" gives an empty value.
    std::string key = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
    EXPECT_TRUE(ini.HasKey(section, key)) << section << "/" << key;
    // The "<missing>" fallback equals no expected value. An absent key therefore fails here even
    // when its default is empty.
    EXPECT_EQ(ini.GetValue(section, key, std::string("<missing>")), value) << section << "/" << key;
    ++count;
  }
  // kDefaults has 82 key lines: 62 in General, 3 in CDDB, 3 in StatusNotification and 14 in CDDB
  // Servers. Adding or dropping a key in the table changes this count.
  EXPECT_EQ(count, 82u);
  EXPECT_FALSE(plym::IsDirectory(home / "LocalCDDB"));  // made when something is stored there
}

// The cases run in order on one home, so each set is seen by the get after it. Section and key
// names match regardless of case. An unknown key exits 1 with no output; a missing argument or an
// unknown config action exits 2.
TEST(CliConfig, GetAndSet) {
  ScopedTempDir home;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  };
  // MP3OutputDir is stored relative to the home folder but printed joined to it. A section the
  // defaults lack, like Mine, is created by set.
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
    // c.args[1] is the config action. Every case has at least two arguments.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << " " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

TEST(CliGenres, ListsTheTableWithTheUserFile) {
  ScopedTempDir home;
  plym::CreateDirectories(home / "LocalCDDB");
  // Each line has three tab-separated fields. Number 255 and number 8 both also appear in the
  // built-in table.
  WriteFile(home / "LocalCDDB/MivuGenres.txt", "255\tPsytrance\tmisc\n8\tJAZZ\tblues\n");
  RunResult r = Cli(home.path(), {"genres"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The first 36 characters are 14 for "0\tBlues\tblues\n", 20 for the Classic Rock line and 2 for
  // "2\t".
  EXPECT_EQ(r.out.substr(0, 36), "0\tBlues\tblues\n1\tClassic Rock\trock\n2\t");
  // The user's entry follows the built-in entry of the same number 255 instead of replacing it.
  EXPECT_NE(r.out.find("\n254\tData\tdata\n255\tUnknown\tmisc\n255\tPsytrance\tmisc\n"), std::string::npos);
  // One newline per listed entry, so this pins the length of the combined list.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 151);

  r = Cli(home.path(), {"genres", "--user"});
  // --user lists only the user's entries, and the JAZZ line under number 8 is not among them.
  EXPECT_EQ(r.out, "255\tPsytrance\tmisc\n");
  // The user's file is read, never rewritten (not even to drop the built-in it repeats).
  EXPECT_EQ(ReadFile(home / "LocalCDDB/MivuGenres.txt"), "255\tPsytrance\tmisc\n8\tJAZZ\tblues\n");
  // An unknown genres option is a usage error.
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
      {{"--version"}, 0, "plym-cli 1.0.0\n"},
      {{"config", "--help"}, 0, "config get SECTION KEY"},
      {{"genres", "--help"}, 0, "plym-cli genres"},
      {{"nosuchcommand"}, 2, ""},
      {{"--nosuchoption"}, 2, ""},
      {{}, 2, ""},
  };
  for (const Case& c : cases) {
    RunResult r = Cli(home.path(), c.args);
    // The case without arguments has no args[0] to name it in messages.
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.exitCode, c.exitCode) << what;
    // For an empty inOut, find returns 0 and this check always holds. The error cases are
    // therefore tested only by exit code and a non-empty stderr.
    EXPECT_NE(r.out.find(c.inOut), std::string::npos) << what << ": " << r.out;
    // A failing run must explain itself on stderr.
    if (c.exitCode != 0) {
      EXPECT_FALSE(r.err.empty()) << what;
    }
  }
}

// An installed copy without --home: settings in the XDG config folder, data in the XDG data folder,
// rips in the music folder; nothing beside the program, nothing in the working folder.
TEST(CliBasics, InstalledCopyUsesTheXdgFolders) {
  // root holds a fake install prefix, a home folder and a working folder.
  ScopedTempDir root;
  plym::CreateDirectories(root / "prefix/bin");
  plym::CreateDirectories(root / "home/.config");
  plym::CreateDirectories(root / "cwd");
  const std::string exe = root / "prefix/bin/plym-cli";
  // This copy lies outside the build folder and is run without --home, so it must find its folders
  // from HOME and the XDG variables.
  std::filesystem::copy_file(BinDir() + "/plym-cli", exe);
  // The user-dirs file names the music folder. $HOME in it expands to the HOME set below, which
  // gives home + "/Tunes/".
  WriteFile(root / "home/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
  auto run = [&](std::vector<std::string> args, std::vector<std::string> env = {}) {
    // env -u clears variables the test runner may have set, so only HOME and the extra entries
    // steer the folders. -C runs the program in cwd, so anything it writes to the working folder
    // is caught below.
    std::vector<std::string> argv{"env", "-u", "PLYM_HOME", "-u", "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME",
                                  "-u", "XDG_CACHE_HOME", "-u", "XDG_STATE_HOME", "-C", root / "cwd",
                                  "HOME=" + root.path() + "/home"};
    // Extra NAME=value entries go before the program so that env sets them for it.
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(exe);
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
  };
  const std::string home = root / "home";
  const std::string data = home + "/.local/share/plym-audio-cd-ripper";
  struct Case {
    const char* key;
    std::string want;
  } cases[] = {{"MP3OutputDir", home + "/Tunes/"}, {"CnvOutputDir", home + "/Tunes/"},
               {"CDDBPath", data + "/LocalCDDB/"}, {"TempDir", ""}};
  // Each get is a fresh start of the program. TempDir stays empty here too.
  for (const Case& c : cases) {
    RunResult r = run({"config", "get", "General", c.key});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.want + "\n") << c.key;
  }
  // profile save writes Jazz.prf.ini into the settings folder, which is checked below.
  ASSERT_EQ(run({"profile", "save", "Jazz"}).exitCode, 0);
  // The trace log goes to the state folder.
  ASSERT_EQ(run({"config", "set", "Debug", "Config", "3"}).exitCode, 0);
  // Any run after Debug/Config is set writes the trace log, and that log records the settings
  // load.
  ASSERT_EQ(run({"config", "get", "General", "CDBBTimeOut"}).exitCode, 0);
  EXPECT_NE(ReadFile(home + "/.local/state/plym-audio-cd-ripper/MivuLog.txt").find("CConfig::Load()"),
            std::string::npos);

  const std::string config = home + "/.config/plym-audio-cd-ripper/";
  EXPECT_TRUE(plym::FileExists(config + kIni));
  EXPECT_TRUE(plym::FileExists(config + "Jazz.prf.ini"));
  struct stat st;
  ASSERT_EQ(stat(config.c_str(), &st), 0);
  // The settings folder is created for the owner only (0700).
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // FilesBelow gives paths relative to the folder. The prefix holds nothing but the copied
  // program.
  EXPECT_EQ(plym::test::FilesBelow(root / "prefix"), (std::vector<std::string>{"bin", "bin/plym-cli"}));
  EXPECT_TRUE(plym::test::FilesBelow(root / "cwd").empty());

  // XDG variables move the folders (a fresh setup: the settings file above keeps the folders it got).
  RunResult r = run({"config", "get", "General", "CDDBPath"},
                    {"XDG_CONFIG_HOME=" + root.path() + "/c", "XDG_DATA_HOME=" + root.path() + "/d"});
  // Because XDG_CONFIG_HOME is moved, no settings file is found, so the defaults are built anew
  // under XDG_DATA_HOME.
  EXPECT_EQ(r.out, root.path() + "/d/plym-audio-cd-ripper/LocalCDDB/\n");
}

// A setup that kept the settings in the data folder has them moved to the settings folder once;
// output folders that held the old hidden default follow the music folder from then on.
TEST(CliBasics, SingleFolderSettingsMoveOnce) {
  ScopedTempDir home;
  // old is the data folder, which older setups also used for the settings.
  const std::string old = home / ".local/share/plym-audio-cd-ripper";
  plym::CreateDirectories(old + "/my music");
  plym::CreateDirectories(old + "/AccurateRip/1");
  // MP3OutputDir holds the old default inside the data folder and must follow the music folder.
  // RecOutputDir is a folder of the user's own and must stay.
  WriteFile(old + "/" + kIni, "[General]\nMP3OutputDir=" + old + "/my music/\nRecOutputDir=/srv/rec/\nCDBBTimeOut=33\n");
  WriteFile(old + "/Jazz.prf.ini", "[General]\nMP3OutputDir=" + old + "/my music/\n");
  WriteFile(old + "/AccurateRip/1/dBAR-001.bin", "x");
  auto run = [&](std::vector<std::string> args) {
    // No user-dirs.dirs is written here, so the music folder is HOME/Music.
    std::vector<std::string> argv{"env", "-u", "PLYM_HOME", "-u", "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME",
                                  "-u", "XDG_CACHE_HOME", "HOME=" + home.path(), BinDir() + "/plym-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
  };
  // The first start moves the settings and says on stderr where the earlier rips remain.
  RunResult r = run({"config", "get", "General", "MP3OutputDir"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, home.path() + "/Music/\n");
  EXPECT_NE(r.err.find("Earlier rips stay in " + old + "/my music/"), std::string::npos) << r.err;
  const std::string config = home / ".config/plym-audio-cd-ripper/";
  // The settings file is moved, not copied.
  EXPECT_FALSE(plym::FileExists(old + "/" + kIni));
  CIniFile ini(config + kIni);
  // Other values come along unchanged.
  EXPECT_EQ(ini.GetValue("General", "CDBBTimeOut", 0), 33);
  EXPECT_EQ(ini.GetValue("General", "RecOutputDir", std::string()), "/srv/rec/");
  // The "?" fallback makes an absent key fail, so the profile must keep the key with an empty
  // value.
  EXPECT_EQ(CIniFile(config + "Jazz.prf.ini").GetValue("General", "MP3OutputDir", std::string("?")), "");
  // The AccurateRip files move to the XDG cache folder with their sub-folders.
  EXPECT_EQ(ReadFile(home / ".cache/plym-audio-cd-ripper/AccurateRip/1/dBAR-001.bin"), "x");

  // Once: the next start finds the settings in place and says nothing.
  r = run({"config", "get", "General", "CDBBTimeOut"});
  EXPECT_EQ(r.out, "33\n");
  // With nothing left to move, the second start writes nothing to stderr.
  EXPECT_EQ(r.err, "");
}

}  // namespace
