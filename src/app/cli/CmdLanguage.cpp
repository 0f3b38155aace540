// plym-cli language [NAME]: the available languages, or the choice of one.
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/TextUtil.h"

namespace {

int RunLanguage(CliContext& ctx) {
  auto& a = ctx.args;
  // More than one argument prints the usage and exits with 2; --help alone exits with 0.
  if (CliWantsHelp(ctx) || a.size() > 1) {
    std::printf(
        "Usage: plym-cli language        list the installed languages, '*' marks the current one\n"
        "       plym-cli language NAME   use language NAME (stored in the setting Language)\n");
    return a.size() > 1 ? 2 : 0;
  }
  CLanguage& lang = Language();
  if (a.empty()) {
    const std::string current = lang.GetLanguageName();
    bool listed = false;
    for (int i = 0; i < lang.GetLanguageCount(); ++i) {
      // Records whether the current language is among the installed files; if it is not, it is the
      // built-in language and is shown last, marked current.
      listed = listed || lang.GetLanguageName(i) == current;
      std::printf("%s %s\n", lang.GetLanguageName(i) == current ? "*" : " ", lang.GetLanguageName(i).c_str());
    }
    if (!listed) std::printf("* %s (built in)\n", current.c_str());
    return 0;
  }
  CConfig& config = Config();
  // SetLanguage gives no status, so success is judged by the active name afterwards matching NAME,
  // ignoring case.
  lang.SetLanguage(config.GetAppPath(), a[0]);
  if (!plym::EqualsNoCase(lang.GetLanguageName(), a[0])) {
    std::fprintf(stderr, "plym-cli: language: no language file for '%s'\n", a[0].c_str());
    // On failure the language named in the settings is set again, so the process keeps its
    // previous language.
    lang.SetLanguage(config.GetAppPath(), config.Language);
    return 1;
  }
  // The setting takes the name as the language reports it, not as typed, e.g. "english" may be
  // stored as "English".
  config.Language = lang.GetLanguageName();
  return 0;  // main saves the settings on the way out
}

CliRegistration reg{"language", "List the languages or choose one", RunLanguage};

}  // namespace
