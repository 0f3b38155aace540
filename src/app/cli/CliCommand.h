// plym-cli's command registry. Each command lives in its own file and registers itself:
//
//   static CliRegistration reg{"toc", "Print the table of contents", RunToc};
//
// A command receives its arguments (after the command name) and returns the process exit status.
#pragma once
#include <string>
#include <vector>

struct CliContext {
  std::vector<std::string> args;  // the command's own arguments
  std::string drive;              // --drive N|PATH, empty when not given
};

using CliHandler = int (*)(CliContext&);

struct CliCommandInfo {
  const char* name;
  const char* summary;
  CliHandler run;
};

std::vector<CliCommandInfo>& CliCommands();

struct CliRegistration {
  CliRegistration(const char* name, const char* summary, CliHandler run) {
    CliCommands().push_back({name, summary, run});
  }
};

class CAppStartup;
// The process's start-up service (started before a command runs, shut down after it).
CAppStartup& CliApp();

// Helpers for commands.
bool CliWantsHelp(const CliContext& ctx);  // -h or --help among the arguments
int CliUsageError(const std::string& message);  // prints "plym-cli: <message>" and returns 2
