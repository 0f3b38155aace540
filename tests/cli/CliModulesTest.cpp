// plym-cli loads FFmpeg, the sound server's client library and libcurl from its own modules, and
// only from the build or install tree. A copy of the program with some modules missing runs every
// other command; the features that need a missing module say which one and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using plym::test::BinDir;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;

// An installed tree in a temporary folder: bin/plym-cli, and the named modules in
// lib/plym-audio-cd-ripper/.
class CliModulesTest : public ::testing::Test {
 protected:
  void Install(std::initializer_list<const char*> modules) {
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "lib/plym-audio-cd-ripper");
    fs::copy_file(BinDir() + "/plym-cli", tree / "bin/plym-cli");
    for (const char* m : modules)
      fs::copy_file(BinDir() + "/" + m, tree / (std::string("lib/plym-audio-cd-ripper/") + m));
  }
  RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {tree / "bin/plym-cli", "--home", home.path()});
    return RunProgram(args);
  }
  // The "Available" column of the ALAC encoder in `plym-cli encoders`.
  std::string AlacAvailable() {
    std::istringstream lines(Cli({"encoders"}).out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(" 19 ", 0) == 0) return line.find("(not available)") == std::string::npos ? "yes" : "no";
    return "missing";
  }

  ScopedTempDir tree, home;
};

TEST_F(CliModulesTest, WithoutItsModulesTheProgramRunsAndNamesWhatIsMissing) {
  Install({});
  RunResult version = Cli({"--version"});
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_NE(version.out.find("plym-cli"), std::string::npos);

  EXPECT_EQ(AlacAvailable(), "no");
  RunResult record = Cli({"record", "--list-devices"});
  EXPECT_NE(record.exitCode, 0);
  EXPECT_NE(record.err.find("Sound server client not available: SoundServer.so is not in " + tree / "bin"),
            std::string::npos)
      << record.err;

  // A module in the program directory (a folder the user writes to) is never loaded.
  fs::copy_file(BinDir() + "/FfmpegCodecs.so", home / "FfmpegCodecs.so");
  EXPECT_EQ(AlacAvailable(), "no");
}

TEST_F(CliModulesTest, AnInstalledTreeLoadsItsModulesFromItsLibFolder) {
  Install({"FfmpegCodecs.so", "SoundServer.so", "HttpClient.so"});
  EXPECT_EQ(AlacAvailable(), "yes");
  // Whether or not a sound server runs here, the client library itself was found.
  RunResult record = Cli({"record", "--list-devices"});
  EXPECT_EQ(record.err.find("not available"), std::string::npos) << record.err;
}

}  // namespace
