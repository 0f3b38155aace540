// plym-cli profile and language: the settings profiles and the language choice from a terminal.
#include <gtest/gtest.h>

#include "core/Paths.h"
#include "support/TestSupport.h"

namespace {

using plym::test::BinDir;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

struct Step {
  std::vector<std::string> args;
  int exitCode;
  const char* out;  // exact standard output; null: not checked
};

// Each step runs as its own process against the same home, so state passes from one step to the
// next only through the files in that home. A failure names the arguments of its step.
void RunSteps(const std::string& home, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    std::vector<std::string> argv{BinDir() + "/plym-cli", "--home", home};
    argv.insert(argv.end(), s.args.begin(), s.args.end());
    RunResult r = RunProgram(argv);
    std::string what;
    // The step's arguments joined by spaces, used to label failures.
    for (auto& a : s.args) what += a + " ";
    EXPECT_EQ(r.exitCode, s.exitCode) << what << r.err;
    // A null out skips the check, while "" requires empty output.
    if (s.out) {
      EXPECT_EQ(r.out, s.out) << what;
    }
  }
}

// In each listing the current profile is starred. An unknown name, a name with a path in it, and
// deleting Default all end with exit code 1. An unknown subcommand ends with 2.
TEST(CliProfile, SaveUseListDelete) {
  ScopedTempDir home;
  RunSteps(home.path(), {
                            {{"profile"}, 0, "* Default\n"},
                            {{"config", "set", "General", "EncoderType", "4"}, 0, ""},
                            {{"profile", "save", "Jazz"}, 0, ""},
                            {{"profile", "save", "Rock"}, 0, ""},
                            // Every save refreshes the current profile (Rock), not the others.
                            {{"config", "set", "General", "EncoderType", "9"}, 0, ""},
                            {{"profile", "list"}, 0, "  Default\n  Jazz\n* Rock\n"},
                            {{"profile", "use", "Nope"}, 1, ""},
                            {{"profile", "save", "../out"}, 1, ""},
                            {{"profile", "delete", "Default"}, 1, ""},
                            {{"profile", "frob", "x"}, 2, ""},
                            {{"config", "get", "General", "EncoderType"}, 0, "9\n"},
                            {{"profile", "use", "Jazz"}, 0, ""},
                            {{"config", "get", "General", "EncoderType"}, 0, "4\n"},
                            {{"profile", "list"}, 0, "  Default\n* Jazz\n  Rock\n"},
                            {{"profile", "delete", "Jazz"}, 0, ""},
                            {{"profile"}, 0, "* Default\n  Rock\n"},
                        });
  // Profiles are stored as "<name>.prf.ini" in the home. The rejected "../out" left no file beside
  // the home.
  EXPECT_FALSE(plym::FileExists(home / "Jazz.prf.ini"));
  EXPECT_FALSE(plym::FileExists(home.path() + "/../out.prf.ini"));
  // After the current profile Jazz is deleted, Default is current again, and its file holds the
  // same bytes as the main settings file.
  EXPECT_EQ(ReadFile(home / "Default.prf.ini"), ReadFile(home / "Plym Audio CD Ripper.ini"));
}

TEST(CliLanguage, ListAndChoose) {
  ScopedTempDir home;
  // A file in home/lang named "<name>.mivu.lang" adds <name> to the list. Names are matched
  // without regard to case but stored with their listed spelling: "Esperanto" is saved as
  // "esperanto", and "english" as "English".
  plym::CreateDirectories(home / "lang");
  WriteFile(home / "lang/esperanto.mivu.lang", "#0BB8# \"x\"\n");
  // The shipped languages, then the user's own file (byte order).
  RunSteps(home.path(), {
                            {{"language"}, 0, "  Deutsch\n* English\n  Fran\xc3\xa7" "ais\n  esperanto\n"},
                            {{"language", "Esperanto"}, 0, ""},
                            {{"language"}, 0, "  Deutsch\n  English\n  Fran\xc3\xa7" "ais\n* esperanto\n"},
                            {{"language", "klingon"}, 1, ""},
                            {{"config", "get", "General", "Language"}, 0, "esperanto\n"},
                            {{"language", "english"}, 0, ""},
                            {{"config", "get", "General", "Language"}, 0, "English\n"},
                            {{"language", "deutsch"}, 0, ""},
                            {{"config", "get", "General", "Language"}, 0, "Deutsch\n"},
                        });
}

}  // namespace
