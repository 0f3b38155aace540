// The manual pages in man/ against the programs' own help: every command of plym-cli and every
// option its help names appears in plym-cli.1, every switch of plym-ripper --help in plym-ripper.1.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "core/Paths.h"
#include "support/TestSupport.h"

namespace {

using plym::test::BinDir;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::SourceDir;

// The page's text with roff's escapes taken out: "\-" is "-", "\fB" and the like go.
std::string PlainText(const std::string& roff) {
  std::string text = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

std::set<std::string> OptionsIn(const std::string& help) {
  std::set<std::string> options;
  static const std::regex option(R"((^|[^\w-])(--?[a-z][a-z0-9-]*))");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
    if ((*it)[2].str().rfind("--", 0) == 0) options.insert((*it)[2]);
  return options;
}

bool Mentions(const std::string& page, const std::string& word) {
  return std::regex_search(page, std::regex("(^|[^\\w-])" + std::regex_replace(word, std::regex("-"), "\\-") +
                                            "($|[^\\w-])"));
}

TEST(ManPages, PlymCliPageCoversEveryCommandAndOption) {
  const std::string page = PlainText(ReadFile(SourceDir() + "/man/plym-cli.1"));
  ASSERT_FALSE(page.empty());
  const std::string usage = RunProgram({BinDir() + "/plym-cli", "--help"}).out;
  for (const std::string& option : OptionsIn(usage)) EXPECT_TRUE(Mentions(page, option)) << option;
  std::istringstream lines(usage.substr(usage.find("Commands:")));
  std::string line;
  std::getline(lines, line);
  int commands = 0;
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    ++commands;
    EXPECT_TRUE(Mentions(page, name)) << "command " << name;
    const std::string help = RunProgram({BinDir() + "/plym-cli", name, "--help"}).out;
    for (const std::string& option : OptionsIn(help)) EXPECT_TRUE(Mentions(page, option)) << name << " " << option;
  }
  EXPECT_GT(commands, 20);
}

TEST(ManPages, PlymRipperPageCoversEverySwitch) {
  if (!plym::FileExists(BinDir() + "/plym-ripper")) GTEST_SKIP() << "the desktop program is not built";
  const std::string page = PlainText(ReadFile(SourceDir() + "/man/plym-ripper.1"));
  const plym::test::RunResult r = RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                              BinDir() + "/plym-ripper", "--help"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& option : OptionsIn(r.out)) {
    if (option == "--name") continue;  // the help's "--name" names a form of the switches
    EXPECT_TRUE(Mentions(page, option)) << option;
  }
  for (const char* word : {"-autorip", "-play", "-add"}) EXPECT_TRUE(Mentions(page, word)) << word;
}

}  // namespace
