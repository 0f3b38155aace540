// plym-cli profile [list | save NAME | use NAME | delete NAME]: the named settings profiles.
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"

namespace {

// Prints the message to stderr and returns exit status 1, so the callers can return its result
// directly.
int Fail(const std::string& message) {
  std::fprintf(stderr, "plym-cli: %s\n", message.c_str());
  return 1;
}

int RunProfile(CliContext& ctx) {
  auto& a = ctx.args;
  if (CliWantsHelp(ctx)) {
    std::printf(
        "Usage: plym-cli profile [list]       list the profiles, '*' marks the current one\n"
        "       plym-cli profile save NAME    save the current settings as profile NAME\n"
        "       plym-cli profile use NAME     load profile NAME into the settings\n"
        "       plym-cli profile delete NAME  delete profile NAME (the current one becomes \"%s\")\n"
        "A profile is a copy of the settings file: NAME.prf.ini in the settings folder\n"
        "(~/.config/plym-audio-cd-ripper, or the --home folder).\n",
        GetString(3203).c_str());
    return 0;
  }
  CConfig& config = Config();
  // "profile" alone and "profile list" both list; "list" with extra words falls through to the
  // argument check and is refused.
  if (a.empty() || (a[0] == "list" && a.size() == 1)) {
    // An empty profile name means the default profile, shown under its language name (string 3203)
    // so the '*' can mark it.
    std::string current = config.ProfileName.empty() ? GetString(3203) : config.ProfileName;
    for (const std::string& name : config.ListProfiles())
      std::printf("%s %s\n", name == current ? "*" : " ", name.c_str());
    return 0;
  }
  if (a.size() != 2) return CliUsageError("profile: bad arguments (see 'plym-cli profile --help')");
  const std::string& name = a[1];
  // The name is checked before it is used to build a file path.
  if (!IsValidProfileName(name)) return Fail("profile: '" + name + "' is not a valid profile name");
  // Whether the profile file exists is checked once, up front; save does not use it and writes the
  // profile whether or not it exists.
  const bool exists = plym::FileExists(config.ProfilePath(name));
  if (a[0] == "save") return config.SaveCurrentToProfile(name) ? 0 : Fail("profile: cannot save " + name);
  if (a[0] == "use") {
    if (!exists) return Fail("profile: no profile named " + name);
    config.LoadProfile(name);
    return 0;  // main saves the settings on the way out
  }
  if (a[0] == "delete") {
    // The default profile's name is refused before the existence check, so it cannot be deleted
    // even when a file of that name exists.
    if (name == GetString(3203)) return Fail("profile: the default profile cannot be deleted");
    if (!exists) return Fail("profile: no profile named " + name);
    config.DeleteProfile(name);
    return 0;
  }
  return CliUsageError("profile: unknown action '" + a[0] + "' (see 'plym-cli profile --help')");
}

CliRegistration reg{"profile", "List, save, use or delete settings profiles", RunProfile};

}  // namespace
