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
  // The command reads values that may look like options ("config set ... --quiet"): its arguments
  // reach it as typed, without "--name=value" split in two or -q/-v taken out.
  bool rawArgs = false;
};

std::vector<CliCommandInfo>& CliCommands();

struct CliRegistration {
  CliRegistration(const char* name, const char* summary, CliHandler run, bool rawArgs = false) {
    CliCommands().push_back({name, summary, run, rawArgs});
  }
};

class CAppStartup;
// The process's start-up service (started before a command runs, shut down after it).
CAppStartup& CliApp();

// Helpers for commands.
bool CliWantsHelp(const CliContext& ctx);  // -h or --help among the arguments
int CliUsageError(const std::string& message);  // prints "plym-cli: <message>" and returns 2
// A whole decimal number that fits an int; false for anything else ("", "12x", too large).
bool CliParseInt(const std::string& text, int& value);

// "plym-cli", with "--home DIR" when the run was given one: the start of a command line a message
// can tell the user to run.
std::string CliSelfCommand();

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;       // a track, file or step failed
inline constexpr int kExitUsage = 2;        // the command line is wrong
inline constexpr int kExitUnreachable = 3;  // a service could not be reached (the only failure)
