// plym-cli config show | get SECTION KEY | set SECTION KEY VALUE
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "core/Config.h"

namespace {

int RunConfig(CliContext& ctx) {
  auto& a = ctx.args;
  if (CliWantsHelp(ctx) || a.empty()) {
    std::printf(
        "Usage: plym-cli config show             print the settings file\n"
        "       plym-cli config get SECTION KEY  print one value\n"
        "       plym-cli config set SECTION KEY VALUE\n");
    return a.empty() ? 2 : 0;
  }
  CConfig& config = Config();
  if (a[0] == "show" && a.size() == 1) {
    config.Save();  // a new program directory gets a complete file first
    std::fputs(config.Ini().ToText().c_str(), stdout);
    return 0;
  }
  if (a[0] == "get" && a.size() == 3) {
    config.Save();
    if (!config.Ini().HasKey(a[1], a[2])) {
      std::fprintf(stderr, "plym-cli: no key %s in section %s\n", a[2].c_str(), a[1].c_str());
      return 1;
    }
    std::printf("%s\n", config.Ini().GetValue(a[1], a[2], std::string()).c_str());
    return 0;
  }
  if (a[0] == "set" && a.size() == 4) {
    // Only this key is written (under the file's lock): a command running at the same time keeps
    // its own changes, and this one survives theirs.
    config.Ini().SetValue(a[1], a[2], a[3]);
    if (!config.Ini().Flush()) {
      std::fprintf(stderr, "plym-cli: cannot save the settings to %s: %s\n", config.GetIniFileName().c_str(),
                   config.Ini().LastError().c_str());
      return 1;
    }
    config.Load();  // the members take the new value, so the final Save keeps it
    return 0;
  }
  return CliUsageError("config: bad arguments (see 'plym-cli config --help')");
}

CliRegistration reg{"config", "Show, read or change the settings file", RunConfig};

}  // namespace
