// plym-cli config show | get SECTION KEY | set SECTION KEY VALUE
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/cli/CliCommand.h"
#include "app/cli/CliEncoders.h"
#include "app/cli/CliOutput.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "encoders/Encode.h"
#include "encoders/EncoderNames.h"
#include "models/settings/EncoderSettingsPage.h"

namespace {

// What a key of the settings takes. Reading stays as forgiving as ever (older files keep
// working); only what is typed here is checked.
struct KeyRule {
  const char* section;
  const char* key;
  // Switch takes 0 or 1, Range takes min..max, Encoder takes a name or ID, Email takes an address
  // or nothing, and Format needs a '%'.
  enum Kind { Switch, Range, Encoder, Email, Format } kind;
  // min and max are used only by Range.
  int min = 0, max = 0;
};

// Sections and keys match without regard to case, and the first matching entry decides. Keys not
// listed here are stored without checks, except in encoder sections.
const KeyRule kRules[] = {
    {"General", "bNormTrack", KeyRule::Switch},
    {"General", "OutputRiffWavaFile", KeyRule::Switch},
    {"General", "RetainWavFile", KeyRule::Switch},
    {"General", "DeleteWAVAfterConversion", KeyRule::Switch},
    {"General", "WinEncoder", KeyRule::Switch},
    {"General", "M3UPlayList", KeyRule::Switch},
    {"General", "PLSPlayList", KeyRule::Switch},
    {"General", "SplitTrackName", KeyRule::Switch},
    {"General", "SplitTrackChar", KeyRule::Range, 1, 255},
    {"General", "EncoderType", KeyRule::Encoder},
    {"General", "PCopyEncType", KeyRule::Encoder},
    {"General", "RecordEncoderType", KeyRule::Encoder},
    {"General", "ThreadPriority", KeyRule::Range, -2, 2},
    {"General", "NormLowLevel", KeyRule::Range, 0, 100},
    {"General", "NormHighLevel", KeyRule::Range, 0, 100},
    {"General", "LNormFactor", KeyRule::Range, 1, 100},
    {"General", "HNormFactor", KeyRule::Range, 1, 100},
    {"General", "ID3Version", KeyRule::Range, 0, 3},
    {"General", "ID3V2TrackNumber", KeyRule::Range, 0, 3},
    {"General", "AutoRip", KeyRule::Switch},
    {"General", "EjectWhenFinished", KeyRule::Switch},
    {"General", "SelectAllCDTracks", KeyRule::Switch},
    {"General", "AutoShutDown", KeyRule::Switch},
    {"General", "OverwriteExisting", KeyRule::Switch},
    {"General", "KeepDirLayout", KeyRule::Switch},
    {"General", "FileOpenRecursive", KeyRule::Switch},
    {"General", "ConvertJobs", KeyRule::Range, 0, 256},
    {"General", "RipEncodeJobs", KeyRule::Range, 0, 256},
    {"General", "CDPlayDigital", KeyRule::Switch},
    {"General", "RecordingDevice", KeyRule::Range, 0, 1000},
    {"General", "RecordAddSeqNr", KeyRule::Switch},
    {"General", "LocalCDDBType", KeyRule::Range, 0, 1},
    {"General", "CDBBLongDirNames", KeyRule::Switch},
    {"General", "CDDBWriteAsDosFile", KeyRule::Switch},
    {"General", "SaveToLocalCDDB", KeyRule::Switch},
    {"General", "SaveToCDPlayer", KeyRule::Switch},
    {"General", "CDBBAutoConnect", KeyRule::Switch},
    {"General", "CDDDEmailAddress", KeyRule::Email},
    {"General", "CDBBProxyPort", KeyRule::Range, 1, 65535},
    {"General", "CDBBUseProxy", KeyRule::Switch},
    {"General", "CDBBUseAuthentication", KeyRule::Switch},
    {"General", "CDBBTimeOut", KeyRule::Range, 0, 3600},
    {"General", "CDDBSubmitVia", KeyRule::Range, 0, 1},
    {"General", "FNBufferSize", KeyRule::Range, 0, INT_MAX},
    {"General", "FileFormatString", KeyRule::Format},
    {"General", "PlymDefault", KeyRule::Switch},
    {"StatusNotification", "UseStatusServer", KeyRule::Switch},
    {"StatusNotification", "StatusServerPort", KeyRule::Range, 1, 65535},
    {"AccurateRip", "AccurateRipLookup", KeyRule::Switch},
    {"AccurateRip", "TestAndCopy", KeyRule::Switch},
    {"AccurateRip", "WriteRipLog", KeyRule::Switch},
    {"CDDB Servers", "ActiveSite", KeyRule::Range, 0, 1000},
};

const char* const kEncoderTextKeys[] = {"strUser1", "strUser2", "strExtention"};
// In an encoder's section, the text keys are stored as typed. The integer keys must parse and are
// stored in decimal, so "0x10" becomes "16".
const char* const kEncoderIntKeys[] = {"nMode",    "nBitRate",  "nMaxBitRate", "nMinBitRate", "nVersion",
                                       "bOnTheFlyEncoding", "bPrivate", "bCRC", "bCopyRight", "bOriginal",
                                       "nUser1", "nUser2", "nSampleRate", "nOutSampleRate",
                                       "bSendStdinWavHeader"};

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A folder the file may hold relative to the program directory, answered as the folder it means.
std::string FolderAsUsed(const std::string& section, const std::string& key, const std::string& value) {
  // Only relative, non-empty values of the listed General keys are resolved against the program
  // directory. "music" becomes the program folder plus "music", and "./" becomes the program
  // folder itself.
  if (!Same(section, "General") || value.empty() || value[0] == '/') return value;
  for (const char* k : {"MP3OutputDir", "CnvOutputDir", "RecOutputDir", "MP3InputDir", "WAVInputDir", "PlayDir",
                        "TempDir", "CDDBPath", "WinampDBPath"})
    if (Same(key, k)) return plym::WithTrailingSlash(Config().GetAppPath()) + (value == "./" ? std::string() : value);
  return value;
}

// Decimal, or hexadecimal with 0x (packed keys such as bCRC=0x32700 are written about that way).
bool ParseInt(const std::string& text, int& value) {
  // Hexadecimal is used only for "0x" followed by at least one character, so "0x1F" gives 31.
  // Everything else, including a bare "0x", goes to CliParseInt.
  if (text.size() <= 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return CliParseInt(text, value);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str() + 2, &end, 16);
  // errno catches overflow in strtol, and the range check keeps the result within int.
  if (*end || errno || v < INT_MIN || v > INT_MAX) return false;
  value = int(v);
  return true;
}

// The encoder whose settings a section "EncoderSetting_NN" holds, or kNoEncoderId.
int EncoderOfSection(const std::string& section) {
  // The section must be the prefix, in any case, plus exactly two characters. "EncoderSetting_17"
  // yields 17 only if an encoder with that ID can be created.
  const std::string prefix = "EncoderSetting_";
  if (section.size() != prefix.size() + 2 || strncasecmp(section.c_str(), prefix.c_str(), prefix.size()) != 0)
    return kNoEncoderId;
  int n = 0;
  if (!ParseInt(section.substr(prefix.size()), n)) return kNoEncoderId;
  return CreateEncoderObject(n) ? n : kNoEncoderId;
}

// Checks VALUE for SECTION/KEY and puts it in the form stored ("flac" -> "17"); the reason when
// it is refused.
std::optional<std::string> CheckValue(const std::string& section, const std::string& key, std::string& value) {
  // Switch, Range and Encoder values are rewritten as the decimal number they parse to: "0x1"
  // becomes "1", and an encoder name becomes its ID. Email and Format values are returned
  // unchanged.
  for (const KeyRule& r : kRules) {
    if (!Same(section, r.section) || !Same(key, r.key)) continue;
    int n = 0;
    switch (r.kind) {
      case KeyRule::Switch:
        if (!ParseInt(value, n) || (n != 0 && n != 1)) return "allowed: 0 (off) or 1 (on)";
        break;
      case KeyRule::Range:
        if (!ParseInt(value, n) || n < r.min || n > r.max)
          return "allowed: a whole number from " + std::to_string(r.min) + " to " + std::to_string(r.max);
        break;
      case KeyRule::Encoder:
        n = EncoderIdFromName(value);
        if (n == kNoEncoderId || !CreateEncoderObject(n))
          return "allowed: an encoder's name or ID: " + CliEncoderNameList() + " (see 'plym-cli encoders')";
        break;
      case KeyRule::Email:
        if (!value.empty() && (value.find('@') == std::string::npos || value.find('@') == 0))
          return "allowed: an e-mail address such as you@example.org (or nothing)";
        return std::nullopt;
      case KeyRule::Format:
        if (value.find('%') == std::string::npos) return "allowed: a format with at least one '%' identifier, such as %7-%4";
        return std::nullopt;
    }
    value = std::to_string(n);
    return std::nullopt;
  }
  // Keys of an encoder section that are not listed fall through and are stored as typed.
  if (EncoderOfSection(section) != kNoEncoderId) {
    for (const char* k : kEncoderTextKeys)
      if (Same(key, k)) return std::nullopt;
    int n = 0;
    for (const char* k : kEncoderIntKeys)
      if (Same(key, k)) {
        if (!ParseInt(value, n)) return "allowed: a whole number";
        value = std::to_string(n);
        return std::nullopt;
      }
  }
  return std::nullopt;  // keys of other parts and of the user: stored as typed
}

// After an encoder key changed in memory: the encoder's settings page must still show every one
// of its values, or the value is one the encoder does not take.
std::optional<std::string> CheckEncoderSettings(int id) {
  // Called after the new value is in memory, so the settings page reads it and the first field out
  // of range is reported. The ID must be one that EncoderOfSection accepted, because the encoder
  // is dereferenced.
  std::unique_ptr<CEncoder> encoder = CreateEncoderObject(id);
  std::unique_ptr<plym::settings::CEncoderSettingsPage> page = plym::settings::CreateEncoderSettingsPage(*encoder);
  if (const plym::settings::Field* f = CliFieldOutOfRange(*page))
    return "the encoder's setting '" + f->key + "' would be out of range (allowed: " + CliFieldChoices(*f) +
           "); set it with: plym-cli encoder-settings " + EncoderShortName(id) + " " + f->key + " VALUE";
  return std::nullopt;
}

int RunConfig(CliContext& ctx) {
  auto& a = ctx.args;
  if (CliWantsHelp(ctx) || a.empty()) {
    std::printf(
        "Usage: plym-cli config show                    print the settings file\n"
        "       plym-cli config get SECTION KEY         print one value (its default when unset; a\n"
        "                                               folder as the full path it stands for)\n"
        "       plym-cli config set SECTION KEY VALUE   change one value\n"
        "'set' checks what the program knows of a key (a switch takes 0 or 1, a number its range,\n"
        "EncoderType an encoder's name or ID, an encoder's section values its settings page takes)\n"
        "and refuses anything else with the allowed values; nothing is written then. An encoder's\n"
        "settings read better by name: see 'plym-cli encoder-settings'.\n");
    // With no arguments the usage text is an error. With --help it is not.
    return a.empty() ? kExitUsage : kExitOk;
  }
  CConfig& config = Config();
  if (a[0] == "show" && a.size() == 1) {
    config.Save();  // a new program directory gets a complete file first
    std::fputs(config.Ini().ToText().c_str(), stdout);
    return kExitOk;
  }
  if (a[0] == "get" && a.size() == 3) {
    // Saving first makes every default key present before the lookup.
    config.Save();
    if (!config.Ini().HasKey(a[1], a[2])) {
      // An encoder's key that was never written: the encoder's own default.
      if (int id = EncoderOfSection(a[1]); id != kNoEncoderId) {
        // The encoder writes its defaults into a snapshot of the file in memory, the value is
        // read, and the snapshot is restored, so none of those defaults stay behind.
        const CIniFile before = config.Ini();
        CreateEncoderObject(id)->SaveSettings();
        const bool known = config.Ini().HasKey(a[1], a[2]);
        const std::string value = config.Ini().GetValue(a[1], a[2], std::string());
        config.Ini() = before;
        if (known) {
          std::printf("%s\n", value.c_str());
          return kExitOk;
        }
      }
      CliError("no key " + a[2] + " in section " + a[1]);
      return kExitFailed;
    }
    std::printf("%s\n", FolderAsUsed(a[1], a[2], config.Ini().GetValue(a[1], a[2], std::string())).c_str());
    return kExitOk;
  }
  if (a[0] == "set" && a.size() == 4) {
    std::string value = a[3];
    // CheckValue may rewrite value into its stored form, while the refusal message quotes the text
    // as typed.
    if (auto problem = CheckValue(a[1], a[2], value)) {
      CliError("config set " + a[1] + " " + a[2] + ": '" + a[3] + "' refused; " + *problem);
      return kExitUsage;
    }
    // The snapshot lets a rejected encoder value be rolled back before anything is flushed.
    const CIniFile before = config.Ini();
    // Only this key is written (under the file's lock): a command running at the same time keeps
    // its own changes, and this one survives theirs.
    config.Ini().SetValue(a[1], a[2], value);
    // Only encoder sections get the settings-page check, which catches values that pass the key
    // check but that the encoder's page cannot show.
    if (int id = EncoderOfSection(a[1]); id != kNoEncoderId) {
      if (auto problem = CheckEncoderSettings(id)) {
        config.Ini() = before;
        CliError("config set " + a[1] + " " + a[2] + ": '" + a[3] + "' refused; " + *problem);
        return kExitUsage;
      }
    }
    if (!config.Ini().Flush()) {
      CliError("cannot save the settings to " + config.GetIniFileName() + ": " + config.Ini().LastError());
      return kExitFailed;
    }
    config.Load();  // the members take the new value, so the final Save keeps it
    return kExitOk;
  }
  return CliUsageError("config: bad arguments (see 'plym-cli config --help')");
}

CliRegistration reg{"config", "Show, read or change the settings file", RunConfig, true};

}  // namespace
