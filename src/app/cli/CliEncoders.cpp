/*
 * Turns command-line text into encoders and settings-field values, and reports whether an encoder
 * can run. A name or ID counts only when CreateEncoderObject builds it in this build. Readiness
 * then asks IsAvailable and, for CEncoderDos encoders, whether strUser1 names a program that can
 * be started. Field values are parsed here by the field's kind, then passed to the page's SetValue
 * or SetText, which may still refuse them.
 */
#include "app/cli/CliEncoders.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "app/cli/CliCommand.h"
#include "app/cli/CliOutput.h"
#include "core/TextUtil.h"
#include "encoders/Encode.h"
#include "encoders/EncoderDos.h"
#include "encoders/EncoderNames.h"
#include "models/settings/PageModel.h"

using plym::settings::CPageModel;
using plym::settings::Field;
using plym::settings::FieldKind;

namespace {

// Takes on/yes/true/1 and off/no/false/0 in any letter case; each comma expression sets value and
// returns true. Any other text leaves value untouched.
bool ParseSwitch(const std::string& text, int& value) {
  const std::string t = plym::ToLowerText(text);
  if (t == "on" || t == "yes" || t == "true" || t == "1") return (value = 1), true;
  if (t == "off" || t == "no" || t == "false" || t == "0") return (value = 0), true;
  return false;
}

// True when the program of an external encoder can be started: a path that is executable, or a
// name found on PATH.
bool ProgramFound(const std::string& program) {
  if (program.empty()) return false;
  // A name with a slash is a path and is checked as it stands; a bare name is looked for in each
  // PATH directory, or in a default list when PATH is unset.
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// The words of a list entry: "compression-level 5" -> compression, level, 5.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // The appended space ends the last word; runs of separators give no empty words.
  for (char c : text + " ") {
    if (c == ' ' || c == '-' || c == ',' || c == '(' || c == ')' || c == '/') {
      if (!word.empty()) words.push_back(plym::ToLowerText(word));
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

}  // namespace

bool CliParseEncoder(const std::string& option, const std::string& text, int& id, int& rc) {
  id = EncoderIdFromName(text);
  // The ID must be known and the object creatable, so naming an encoder left out of this build is
  // a usage error too.
  if (id != kNoEncoderId && CreateEncoderObject(id)) return true;
  rc = CliUsageError(option + ": no encoder '" + text + "'; use one of " + CliEncoderNameList() +
                     " or an ID (see 'plym-cli encoders')");
  return false;
}

bool CliEncoderReady(int id) {
  std::unique_ptr<CEncoder> encoder = CreateEncoderObject(id);
  const std::string name = EncoderShortName(id) + " (" + std::to_string(id) + ")";
  if (!encoder) {
    CliError("encoder " + name + " is not part of this build");
    return false;
  }
  bool ready = false;
  const std::string status = EncoderReadiness(*encoder, ready);
  if (!ready) CliError("encoder " + name + " " + status);
  return ready;
}

std::string CliEncoderNameList() {
  std::string list;
  for (int id : AllEncoderIds()) {
    // Encoders not built in are skipped, so the list offers only names CliParseEncoder accepts.
    if (!CreateEncoderObject(id)) continue;
    list += (list.empty() ? "" : ", ") + EncoderShortName(id);
  }
  return list;
}

std::string EncoderReadiness(CEncoder& encoder, bool& ready) {
  ready = false;
  const std::string name = EncoderShortName(encoder.GetID());
  if (!encoder.IsAvailable()) {
    std::string reason = encoder.GetLastError();
    // The encoder's own error text wins; otherwise the reason depends on whether the encoder names
    // a module to load.
    if (reason.empty())
      reason = encoder.GetDllName().empty() ? "no encoder library for it on this system"
                                            : "its module " + encoder.GetDllName() + " was not found or does not load";
    return "not available: " + reason;
  }
  if (dynamic_cast<CEncoderDos*>(&encoder)) {
    const std::string set = "plym-cli encoder-settings " + name + " program PATH";
    if (encoder.strUser1.empty()) return "needs a program (set it: " + set + ")";
    if (!ProgramFound(encoder.strUser1))
      return "needs a program: '" + encoder.strUser1 + "' is not installed (set it: " + set + ")";
  }
  ready = true;
  return "ready";
}

std::string CliFieldValue(const Field& f) {
  switch (f.kind) {
    case FieldKind::Check:
    case FieldKind::Radio:
      return f.value ? "on" : "off";
    case FieldKind::Combo:
    case FieldKind::List:
      // An index outside the entries shows as "(none)".
      return f.value >= 0 && f.value < int(f.items.size()) ? f.items[size_t(f.value)] : "(none)";
    case FieldKind::Number:
    case FieldKind::Slider:
      return std::to_string(f.value) + (f.suffix.empty() ? "" : " " + f.suffix);
    default:
      return f.text;
  }
}

std::string CliFieldChoices(const Field& f) {
  switch (f.kind) {
    case FieldKind::Check:
    case FieldKind::Radio:
      return "on|off";
    case FieldKind::Combo:
    case FieldKind::List: {
      std::string list;
      for (const std::string& item : f.items) list += (list.empty() ? "" : " | ") + item;
      return list.empty() ? "(no entries)" : list;
    }
    case FieldKind::Number:
    case FieldKind::Slider: {
      // validMin/validMax apply when set (not INT_MIN/INT_MAX), else the spin bounds; lo >= hi
      // means no range to show.
      int lo = f.validMin != INT_MIN ? f.validMin : f.spinMin, hi = f.validMax != INT_MAX ? f.validMax : f.spinMax;
      if (lo >= hi) return "a number";
      return std::to_string(lo) + ".." + std::to_string(hi);
    }
    default:
      return "text";
  }
}

bool CliSetField(CPageModel& page, const Field& f, const std::string& value, std::string& error) {
  const std::string key = f.key;
  int n = 0;
  bool parsed = false;
  switch (f.kind) {
    case FieldKind::Check:
    case FieldKind::Radio:
      parsed = ParseSwitch(value, n);
      // A radio can only be turned on; turning one off is refused, and another member of its group
      // must be chosen instead.
      if (f.kind == FieldKind::Radio && parsed && n == 0) {
        error = key + ": choose the other setting of the group instead of turning this one off";
        return false;
      }
      break;
    case FieldKind::Combo:
    case FieldKind::List: {
      const std::string wanted = plym::ToLowerText(value);
      // Three passes: the whole entry text ignoring case (the last equal entry wins), then a word
      // found in exactly one entry, then the value as a 0-based index.
      int match = -1, matches = 0;
      for (size_t i = 0; i < f.items.size(); ++i)
        if (plym::ToLowerText(f.items[i]) == wanted) match = int(i), matches = 1;
      if (matches == 0) {  // one entry that has the value as one of its words: "5", "128", "mono"
        for (size_t i = 0; i < f.items.size(); ++i)
          for (const std::string& w : Words(f.items[i]))
            if (w == wanted) {
              // Counts distinct entries, not words. With entries "level 5" and "level 5 fast", "5"
              // is in both entries, so matches is 2 and the word pass finds nothing.
              if (match != int(i)) ++matches;
              match = int(i);
            }
        if (matches != 1) match = -1;
      }
      // The index pass comes last, so "1" that is a word of one entry picks that entry, not entry
      // 1.
      if (match < 0 && CliParseInt(value, n) && n >= 0 && n < int(f.items.size())) match = n;
      parsed = match >= 0;
      n = match;
      break;
    }
    case FieldKind::Number:
    case FieldKind::Slider: {
      parsed = CliParseInt(value, n);
      const int lo = f.validMin != INT_MIN ? f.validMin : f.spinMin, hi = f.validMax != INT_MAX ? f.validMax : f.spinMax;
      // With no range (lo >= hi) any integer goes on to SetValue.
      if (parsed && lo < hi && (n < lo || n > hi)) {
        error = key + ": " + value + " is out of range; allowed: " + CliFieldChoices(f);
        return false;
      }
      break;
    }
    case FieldKind::Text:
    case FieldKind::Password:
    case FieldKind::Folder:
      // Text kinds skip parsing; the page alone decides whether the text applies.
      if (!page.SetText(f.id, value)) {
        error = key + " does not apply with the other settings as they are now";
        return false;
      }
      return true;
    default:
      error = key + " cannot be set";
      return false;
  }
  // Reached only for switch, list and number kinds; n then holds 0/1, the entry index, or the
  // number.
  if (!parsed) {
    error = key + ": '" + value + "' is not one of the allowed values: " + CliFieldChoices(f);
    return false;
  }
  if (!page.SetValue(f.id, n)) {
    error = key + " does not apply with the other settings as they are now";
    return false;
  }
  return true;
}

const Field* CliFieldOutOfRange(const CPageModel& page) {
  for (const Field& f : page.Fields()) {
    if (f.key.empty() || !f.visible) continue;
    if ((f.kind == FieldKind::Combo || f.kind == FieldKind::List) && !f.items.empty() &&
        (f.value < 0 || f.value >= int(f.items.size())))
      return &f;
    // Only Number fields are checked, against validMin/validMax directly; Slider fields are not
    // checked here.
    if (f.kind == FieldKind::Number && (f.value < f.validMin || f.value > f.validMax)) return &f;
  }
  return nullptr;
}
