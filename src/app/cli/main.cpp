// plym-cli: the services of the program from a terminal or a script, on the same settings file.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/cli/CliCommand.h"
#include "app/cli/CliLookup.h"
#include "app/cli/CliOutput.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "core/TextClean.h"
#include "core/UserInterface.h"
#include "core/Trace.h"
#include "models/AppStartup.h"

std::vector<CliCommandInfo>& CliCommands() {
  static std::vector<CliCommandInfo> commands;
  return commands;
}

CAppStartup& CliApp() {
  static CAppStartup app([] {
    AppStartupOptions o;
    o.loadCdLibrary = false;
    o.startStatusReporter = false;
    o.saveSettingsAtStart = false;
    return o;
  }());
  return app;
}

namespace {
std::string g_homeOption;  // the --home value of this run, "" when none

// A word the shell reads back as it is.
std::string ShellWord(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+@:,=") ==
                           std::string::npos)
    return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace

std::string CliSelfCommand() { return g_homeOption.empty() ? "plym-cli" : "plym-cli --home " + ShellWord(g_homeOption); }

bool CliWantsHelp(const CliContext& ctx) {
  for (auto& a : ctx.args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

bool CliParseInt(const std::string& text, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || errno || v < INT_MIN || v > INT_MAX) return false;
  value = int(v);
  return true;
}

int CliUsageError(const std::string& message) {
  CliError(message);
  return kExitUsage;
}

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "Usage: plym-cli [--home DIR] [--drive N|PATH] [-q|-v] COMMAND [ARGS...]\n"
               "       plym-cli --help | --version\n\n"
               "Options:\n"
               "  --home DIR      keep settings, data and rips in DIR alone (portable; like PLYM_HOME)\n"
               "  --drive N|PATH  the drive to use: its index, or a disc image file (.cue, .toc, .nrg)\n"
               "  -q, --quiet     print only errors and the results (no progress, no status lines)\n"
               "  -v, --verbose   also print the trace lines of every module on stderr\n"
               "Every option also takes the form --name=value.\n\n"
               "Commands:\n");
  for (auto& c : CliCommands()) std::fprintf(out, "  %-16s %s\n", c.name, c.summary);
  std::fprintf(out,
               "\nRun 'plym-cli COMMAND --help' for a command's options.\n\n"
               "Results go to standard output; progress, questions and messages to standard error.\n\n"
               "Exit status:\n"
               "  0    success\n"
               "  1    a track, file or step failed (the summary and stderr say which and why)\n"
               "  2    the command line is wrong\n"
               "  3    a service (CDDB, MusicBrainz, AccurateRip) could not be reached, and nothing else failed\n"
               "  130  stopped by Ctrl+C (SIGINT)\n"
               "  143  stopped by SIGTERM\n");
}

// Until a command installs its own: messages on stderr (without sharing a line with a progress
// display), questions answered "no", and the hint for a missing e-mail address.
class CliDefaultUserInterface : public plym::NonInteractiveUserInterface {
 public:
  void ShowMessage(const std::string& text, plym::MessageKind kind) override {
    if (kind == plym::MessageKind::Info)
      CliInfo(plym::TerminalText(text));
    else
      CliError(plym::TerminalText(text));
  }
  int AskEmailAddress() override {
    CliTellHowToSetEmail();
    return kEmailExplained;
  }
};

// A command's arguments as its parser reads them: "--name=value" as "--name" "value", and the
// verbosity switches taken out (they may follow the command). "--" ends both.
std::vector<std::string> TakeCommonOptions(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-q" || a == "--quiet")) {
      SetCliVerbosity(CliVerbosity::Quiet);
      continue;
    } else if (options && (a == "-v" || a == "--verbose")) {
      SetCliVerbosity(CliVerbosity::Verbose);
      continue;
    } else if (size_t eq = a.find('='); options && a.rfind("--", 0) == 0 && eq != std::string::npos && eq > 2) {
      out.push_back(a.substr(0, eq));
      out.push_back(a.substr(eq + 1));
      continue;
    }
    out.push_back(a);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  CliContext ctx;
  std::string command;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("plym-cli %s\n", ProgramVersion());
      return 0;
    }
    if ((a == "--home" || a == "--drive") && i + 1 < argc) {
      if (a == "--home")
        plym::SetAppPath(g_homeOption = argv[++i]);
      else
        ctx.drive = argv[++i];
      continue;
    }
    if (a.rfind("--home=", 0) == 0) {
      plym::SetAppPath(g_homeOption = a.substr(7));
      continue;
    }
    if (a.rfind("--drive=", 0) == 0) {
      ctx.drive = a.substr(8);
      continue;
    }
    if (a == "-q" || a == "--quiet" || a == "-v" || a == "--verbose") {
      SetCliVerbosity(a[1] == 'q' || a == "--quiet" ? CliVerbosity::Quiet : CliVerbosity::Verbose);
      continue;
    }
    if (!a.empty() && a[0] == '-') return CliUsageError("unknown option '" + a + "' (see --help)");
    command = a;
    ++i;
    break;
  }
  if (command.empty()) {
    PrintUsage(stderr);
    return 2;
  }
  const CliCommandInfo* found = nullptr;
  for (auto& c : CliCommands())
    if (command == c.name) found = &c;
  if (!found) return CliUsageError("unknown command '" + command + "' (see --help)");
  for (; i < argc; ++i) ctx.args.emplace_back(argv[i]);
  if (!found->rawArgs) ctx.args = TakeCommonOptions(ctx.args);

  // A command's help is printed before anything starts: it reads and writes nothing.
  if (CliWantsHelp(ctx)) return found->run(ctx);

  // Start like the application. The CD reading library is loaded by the commands that read a
  // disc, and the status reporter by the ripping commands; shutdown stops both.
  plym::SetUserInterface(std::make_shared<CliDefaultUserInterface>());
  CAppStartup& app = CliApp();
  app.Start();
  if (GetCliVerbosity() == CliVerbosity::Verbose) {
    for (int& flags : g_traceFlags) flags |= kTrace0 | kTrace2 | kTrace3;
    SetTraceFile("/dev/stderr");
  }
  int rc = found->run(ctx);
  app.Shutdown();
  return rc;
}
