// plym-cli drive-settings: every value of the CD Drive settings page, shown or changed, through the
// page's own model (so its rules apply here too).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDriveSettings.h"
#include "core/Config.h"
#include "disc/DreloLibrary.h"
#include "models/settings/CDDrivePage.h"

using namespace plym::settings;

namespace {

// The kRipMethod field holds an index into this list. Both parsing and display rely on its five
// entries staying in this order.
const char* const kMethods[] = {"standard", "overlap", "no-verify", "no-scratch", "full"};

// Binds one command-line option (its name without "--") to one field of the CD drive page model.
struct Option {
  const char* name;  // also the key shown by --show
  // The page field's ID, as passed to page.Find and page.SetValue.
  int field;
  // Chooses how a value is parsed from the command line and how it is shown.
  enum Kind { Number, Switch, Method, DriveType } kind;
  const char* help;
  // Shown after a disabled value, and in the error when SetValue refuses a value.
  const char* onlyWhen = "with a drive";  // when the value applies
};

// This order is the order of the --help lines and of the shown listing. Edits of the same rank are
// also applied in this order.
const Option kOptions[] = {
    {"drive-type", kDriveType, Option::DriveType, "drive type: a name of the list (generic, sony, custom, ...) or 0..19"},
    {"method", kRipMethod, Option::Method, "standard | overlap | no-verify | no-scratch | full"},
    {"sectors", kReadSectors, Option::Number, "sectors per read (1..256)"},
    {"overlap", kReadOverlap, Option::Number, "read overlap (method standard with jitter correction)",
     "with method standard and jitter correction on"},
    {"block-compare", kBlockCompare, Option::Number, "block compare (method standard with jitter correction)",
     "with method standard and jitter correction on"},
    {"start-offset", kStartOffset, Option::Number, "read offset at the start, in samples"},
    {"end-offset", kEndOffset, Option::Number, "read offset at the end, in samples"},
    {"speed", kSpeed, Option::Number, "read speed (0 = fastest)"},
    {"spin-up", kSpinUp, Option::Number, "spin-up time in seconds"},
    {"retries", kRetries, Option::Number, "retries of a failed read (method standard)", "with method standard"},
    {"jitter", kJitterCorrection, Option::Switch, "jitter correction (method standard)", "with method standard"},
    {"swap", kSwapChannels, Option::Switch, "swap left and right channels"},
    {"lock", kLockTray, Option::Switch, "lock the tray during extraction"},
    {"cdtext", kUseCDText, Option::Switch, "use the disc's CD-Text"},
    {"native", kNativeLibrary, Option::Switch, "SCSI commands (on) or the kernel's CD-ROM calls (off)",
     "to system drives (a disc image has one way in)"},
    {"eject", kEjectWhenFinished, Option::Switch, "eject the disc when a rip is complete"},
    {"select-all", kSelectAllTracks, Option::Switch, "select every track of a new disc"},
};

// Returns nullptr for an unknown name; callers pass names without the leading "--".
const Option* Find(const std::string& name) {
  for (const Option& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

// The method gets rank 0, jitter correction 1 and everything else 2. For example, "--overlap 3
// --jitter on --method standard" is applied as method, then jitter, then overlap, so overlap is
// set once its field can apply.
int Rank(const Option& o) { return o.kind == Option::Method ? 0 : o.field == kJitterCorrection ? 1 : 2; }

// The list index of a drive-type name or number, or -1. Names match without regard to case and
// trailing punctuation ("grundig cd-r" finds "Grundig CD-R,").
int DriveTypeIndex(const CPageModel& page, const std::string& text) {
  // The names are the items of the drive-type list field.
  const auto& items = page.Find(kDriveType)->items;
  int n;
  // A number is checked first and only by range, so "25" gives -1 with no name matching tried. A
  // name made only of digits can never be matched.
  if (CliParseInt(text, n)) return n >= 0 && n < int(items.size()) ? n : -1;
  for (size_t i = 0; i < items.size(); ++i) {
    // Only the list's names are trimmed of trailing commas and spaces; the typed text is compared
    // as given.
    std::string name = items[i];
    while (!name.empty() && (name.back() == ',' || name.back() == ' ')) name.pop_back();
    if (strcasecmp(name.c_str(), text.c_str()) == 0) return int(i);
  }
  return -1;
}

// A method index outside 0..4 or a negative drive type shows as "?". A disabled field gets a note,
// for example "3  (applies only with method standard and jitter correction on)".
std::string Shown(const CPageModel& page, const Option& o) {
  const Field& f = *page.Find(o.field);
  std::string text;
  switch (o.kind) {
    case Option::Number: text = std::to_string(f.value); break;
    case Option::Switch: text = f.value ? "on" : "off"; break;
    case Option::Method: text = f.value >= 0 && f.value < 5 ? kMethods[f.value] : "?"; break;
    case Option::DriveType: text = f.value >= 0 ? f.items[size_t(f.value)] : "?"; break;
  }
  if (!f.enabled) text += std::string("  (applies only ") + o.onlyWhen + ")";
  return text;
}

// --read-offset has no entry in kOptions because it expands into both offsets, so it is listed by
// hand.
void PrintHelp() {
  std::printf("Usage: plym-cli [--drive N|PATH] drive-settings [--show] [--defaults] [OPTION VALUE]...\n"
              "Shows or changes the settings of the active drive (or of --drive; a disc image named there\n"
              "is kept as a drive so its settings stay). Without changes it shows them.\n\n"
              "  --show          show the settings (after the changes)\n"
              "  --defaults      start from the default settings\n"
              "  --read-offset N the drive's read offset in samples: start and end offset both\n");
  for (const Option& o : kOptions) {
    std::string name = std::string("--") + o.name + (o.kind == Option::Switch ? " on|off" : " N");
    if (o.kind == Option::Method) name = "--method M";
    if (o.kind == Option::DriveType) name = "--drive-type T";
    std::printf("  %-19s %s\n", name.c_str(), o.help);
  }
}

// Any edit that fails returns before Store, so nothing is saved. Validation runs only after all
// edits, which lets values that depend on each other be changed together.
int RunDriveSettings(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    PrintHelp();
    return 0;
  }
  // A nonzero rc means no drive could be selected, and it is returned as it is.
  if (int rc = CliSelectKeptDrive(ctx)) return rc;
  CDreloLibrary& lib = DreloLib();
  CDDrivePageModel page(lib);
  // Create comes before any read or change of the page's fields.
  page.Create();

  bool show = false, changed = false;
  std::vector<std::pair<const Option*, std::string>> edits;
  auto& a = ctx.args;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--show") {
      show = true;
      continue;
    }
    if (a[i] == "--defaults") {
      // Applied at once during the scan, while the other edits wait until after the loop. So it
      // resets the page before every edit, wherever it appears on the command line.
      page.Defaults();
      changed = true;
      continue;
    }
    // Every other argument must be "--name" followed by a value. An option at the end without a
    // value is an error.
    if (a[i].rfind("--", 0) != 0 || i + 1 >= a.size())
      return CliUsageError("drive-settings: unknown or incomplete option '" + a[i] + "' (see --help)");
    const std::string name = a[i].substr(2), value = a[++i];
    // Expands into two edits with the same value.
    if (name == "read-offset") {
      edits.push_back({Find("start-offset"), value});
      edits.push_back({Find("end-offset"), value});
      continue;
    }
    const Option* option = Find(name);
    if (!option) return CliUsageError("drive-settings: unknown option '--" + name + "' (see --help)");
    edits.push_back({option, value});
  }
  // The method first, then jitter correction: they decide which other values apply.
  std::stable_sort(edits.begin(), edits.end(), [](auto& x, auto& y) { return Rank(*x.first) < Rank(*y.first); });
  // Each value is parsed by its kind and then handed to the page. A false from SetValue means the
  // field does not apply in the page's current state.
  for (auto& [o, value] : edits) {
    int v = -1;
    switch (o->kind) {
      case Option::Number:
        // Only the number form is checked here; ranges such as 1..256 for sectors are left to the
        // page.
        if (!CliParseInt(value, v)) return CliUsageError(std::string("drive-settings: --") + o->name + " needs a number");
        break;
      case Option::Switch:
        if (value == "on") v = 1;
        else if (value == "off") v = 0;
        else return CliUsageError(std::string("drive-settings: --") + o->name + " takes on or off");
        break;
      case Option::Method:
        // Method names match exactly and with case.
        for (int m = 0; m < 5; ++m)
          if (value == kMethods[m]) v = m;
        if (v < 0) return CliUsageError("drive-settings: --method takes standard, overlap, no-verify, no-scratch or full");
        break;
      case Option::DriveType:
        v = DriveTypeIndex(page, value);
        if (v < 0) return CliUsageError("drive-settings: no drive type '" + value + "'");
        break;
    }
    if (!page.SetValue(o->field, v))
      return CliUsageError(std::string("drive-settings: --") + o->name + " applies only " + o->onlyWhen);
    changed = true;
  }
  // Only a field that has an option gets a message; exit status 2.
  if (auto error = page.Validate()) {
    for (const Option& o : kOptions)
      if (o.field == error->field) std::fprintf(stderr, "plym-cli: drive-settings: --%s: %s\n", o.name, error->message.c_str());
    return 2;
  }
  if (changed) {
    // Save is taken to have failed when the ini still holds pending changes afterwards.
    page.Store();
    Config().Save();
    if (Config().Ini().HasPendingChanges()) {
      std::fprintf(stderr, "plym-cli: the settings could not be written to %s\n", Config().GetIniFileName().c_str());
      return 1;
    }
  }
  // Shows when nothing changed or when --show was given, starting with the drive field, for
  // example "drive          0  name".
  if (!changed || show) {
    const Field& drive = *page.Find(kDriveList);
    std::printf("%-14s %d  %s\n", "drive", drive.value, drive.value >= 0 ? drive.items[size_t(drive.value)].c_str() : "");
    for (const Option& o : kOptions) std::printf("%-14s %s\n", o.name, Shown(page, o).c_str());
  }
  return 0;
}

CliRegistration reg{"drive-settings", "Show or change the settings of a CD drive", RunDriveSettings};

}  // namespace
