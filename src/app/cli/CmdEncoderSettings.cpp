// plym-cli encoder-settings NAME [FIELD [VALUE]]: an encoder's settings by the fields of its
// settings page, the page the desktop program shows, so the same entries, ranges and rules apply.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/cli/CliCommand.h"
#include "app/cli/CliEncoders.h"
#include "app/cli/CliOutput.h"
#include "core/Config.h"
#include "encoders/Encode.h"
#include "encoders/EncoderNames.h"
#include "models/settings/EncoderSettingsPage.h"

using namespace plym::settings;

namespace {

void PrintHelp() {
  std::printf(
      "Usage: plym-cli encoder-settings NAME              list the encoder's settings\n"
      "       plym-cli encoder-settings NAME FIELD        print one\n"
      "       plym-cli encoder-settings NAME FIELD VALUE  change one\n"
      "NAME is an encoder's name or ID (see 'plym-cli encoders'). The fields are those of the\n"
      "encoder's page in Options > Settings > Encoder, with the same entries and ranges. A list\n"
      "field takes an entry's text, a word of exactly one entry (\"5\" for \"compression-level 5\",\n"
      "\"128\" for \"128 kbps\") or its number from 0; a switch takes on or off. A value the page\n"
      "would refuse is refused with the allowed values, and nothing is written.\n\n"
      "Examples:\n"
      "  plym-cli encoder-settings flac level 8\n"
      "  plym-cli encoder-settings mp3 quality \"preset standard\"\n"
      "  plym-cli encoder-settings vorbis quality 500\n"
      "  plym-cli encoder-settings external program /usr/bin/opusenc\n");
}

// Pads the key with spaces to column 18 (at least one space, so a key of 18 or more characters
// still stays apart from its value), then adds the value. With choices, it pads again to column 46
// and adds the allowed values in brackets and the field's label.
void PrintField(const Field& f, bool withChoices) {
  std::string line = f.key;
  line.resize(std::max<size_t>(line.size() + 1, 18), ' ');
  line += CliFieldValue(f);
  if (!f.enabled) line += "  (does not apply with the other settings)";
  if (withChoices) {
    line.resize(std::max<size_t>(line.size() + 1, 46), ' ');
    line += "[" + CliFieldChoices(f) + "]";
    if (!f.label.empty()) line += "  " + f.label;
  }
  std::printf("%s\n", line.c_str());
}

// With no arguments at all the help is printed and the exit status is the usage error; an explicit
// help request prints the same text and exits OK.
int RunEncoderSettings(CliContext& ctx) {
  auto& a = ctx.args;
  if (CliWantsHelp(ctx) || a.empty()) {
    PrintHelp();
    return a.empty() ? kExitUsage : kExitOk;
  }
  // NAME, FIELD and VALUE are at most three words; a fourth is refused before any encoder is
  // created.
  if (a.size() > 3) return CliUsageError("encoder-settings: NAME [FIELD [VALUE]] (see encoder-settings --help)");
  int rc = 0, id = 0;
  if (!CliParseEncoder("encoder-settings", a[0], id, rc)) return rc;
  // The page is built on this encoder object and Create() is called on it before Fields, FindKey,
  // Validate or Store are used.
  std::unique_ptr<CEncoder> encoder = CreateEncoderObject(id);
  std::unique_ptr<CEncoderSettingsPage> page = CreateEncoderSettingsPage(*encoder);
  page->Create();

  // Only fields with a key that are visible are listed and named in error messages; a field
  // without a key has no command-line name.
  std::vector<const Field*> fields;
  for (const Field& f : page->Fields())
    if (!f.key.empty() && f.visible) fields.push_back(&f);
  if (a.size() == 1) {
    std::printf("%s (%s, %s)\n", encoder->GetEncoderName().c_str(), EncoderShortName(id).c_str(),
                encoder->GetSettingsSection().c_str());
    if (fields.empty()) std::printf("This encoder has no settings of its own.\n");
    for (const Field* f : fields) PrintField(*f, true);
    return kExitOk;
  }
  const Field* field = page->FindKey(a[1]);
  // A hidden field is refused like an unknown one, even when FindKey finds it, so the command
  // never offers what the page would not show.
  if (!field || !field->visible) {
    std::string names;
    for (const Field* f : fields) names += (names.empty() ? "" : ", ") + f->key;
    CliError("encoder-settings: " + EncoderShortName(id) + " has no setting '" + a[1] + "'" +
             (names.empty() ? std::string(" (it has none)") : "; its settings: " + names));
    return kExitUsage;
  }
  if (a.size() == 2) {
    std::printf("%s\n", CliFieldValue(*field).c_str());
    return kExitOk;
  }
  std::string error;
  // CliSetField checks the one value and fills error; Validate then checks the page as a whole. If
  // either fails the command returns before Store, so nothing is written.
  if (!CliSetField(*page, *field, a[2], error)) {
    CliError(EncoderShortName(id) + " " + error);
    return kExitFailed;
  }
  if (auto problem = page->Validate()) {
    CliError(EncoderShortName(id) + " " + a[1] + ": " + problem->message);
    return kExitFailed;
  }
  // Order matters: the page stores into the encoder, the encoder saves into the settings, and
  // Flush writes them to the settings file.
  page->Store();
  encoder->SaveSettings();
  CConfig& config = Config();
  // A failed flush is reported with the file name and the settings' last error, and the command
  // exits with a failure.
  if (!config.Ini().Flush()) {
    CliError("cannot save the settings to " + config.GetIniFileName() + ": " + config.Ini().LastError());
    return kExitFailed;
  }
  // Load() is called only after a successful flush.
  config.Load();
  return kExitOk;
}

CliRegistration reg{"encoder-settings", "Show or change an encoder's settings by name", RunEncoderSettings, true};

}  // namespace
