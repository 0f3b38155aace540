// plym-cli: the services of the program from a terminal or a script, on the same settings file.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/cli/CliCommand.h"
#include "core/Config.h"
#include "core/Paths.h"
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

bool CliWantsHelp(const CliContext& ctx) {
  for (auto& a : ctx.args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

int CliUsageError(const std::string& message) {
  std::fprintf(stderr, "plym-cli: %s\n", message.c_str());
  return 2;
}

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "Usage: plym-cli [--home DIR] [--drive N|PATH] COMMAND [ARGS...]\n"
               "       plym-cli --help | --version\n\n"
               "Options:\n"
               "  --home DIR      keep settings, data and rips in DIR alone (portable; like PLYM_HOME)\n"
               "  --drive N|PATH  the drive to use: its index, or a disc image file (.cue, .toc, .nrg)\n\n"
               "Commands:\n");
  for (auto& c : CliCommands()) std::fprintf(out, "  %-14s %s\n", c.name, c.summary);
  std::fprintf(out, "\nRun 'plym-cli COMMAND --help' for a command's options.\n");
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
      (a == "--home" ? plym::SetAppPath(argv[++i]) : void(ctx.drive = argv[++i]));
      continue;
    }
    if (a.rfind("--home=", 0) == 0) {
      plym::SetAppPath(a.substr(7));
      continue;
    }
    if (a.rfind("--drive=", 0) == 0) {
      ctx.drive = a.substr(8);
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
  for (; i < argc; ++i) ctx.args.emplace_back(argv[i]);

  const CliCommandInfo* found = nullptr;
  for (auto& c : CliCommands())
    if (command == c.name) found = &c;
  if (!found) return CliUsageError("unknown command '" + command + "' (see --help)");

  // A command's help is printed before anything starts: it reads and writes nothing.
  if (CliWantsHelp(ctx)) return found->run(ctx);

  // Start like the application. The CD reading library is loaded by the commands that read a
  // disc, and the status reporter by the ripping commands; shutdown stops both.
  CAppStartup& app = CliApp();
  app.Start();
  int rc = found->run(ctx);
  app.Shutdown();
  return rc;
}
