// plym-cli autodetect: tries every read mode of the drive on the loaded disc and prints the results
// table; --apply keeps one of them in the drive's settings.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/cli/CancelOnSignal.h"
#include "app/cli/CliCommand.h"
#include "app/cli/CliDriveSettings.h"
#include "core/Config.h"
#include "core/Language.h"
#include "disc/DreloLibrary.h"
#include "models/settings/AutoDetect.h"

using namespace plym::settings;

namespace {

// Set only while the probe runs, so the signal handler can ask it to abort. It is null at all
// other times.
CAutoDetectModel* g_probe = nullptr;
volatile std::sig_atomic_t g_interrupted = 0;

// Records which signal arrived, so the exit status can reflect it, and stops the tries.
void OnInterrupt(int signo) {
  CliNoteSignal(signo);
  g_interrupted = 1;
  if (g_probe) g_probe->RequestAbort();
}

// Rows are numbered from 0, which is the number --apply expects.
void PrintTable(const std::vector<CAutoDetectModel::Row>& rows) {
  const auto h = CAutoDetectModel::Headers();
  std::printf("%4s  %-9s %-6s %-9s %-7s %-7s %s\n", "Row", h[0].c_str(), h[1].c_str(), h[2].c_str(), h[3].c_str(),
              h[4].c_str(), h[5].c_str());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& c = rows[i].cells;
    std::printf("%4zu  %-9s %-6s %-9s %-7s %-7s %s\n", i, c[0].c_str(), c[1].c_str(), c[2].c_str(), c[3].c_str(),
                c[4].c_str(), c[5].c_str());
  }
}

int RunAutodetect(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N|PATH] autodetect [--apply ROW|first]\n"
                "Tries each read mode of the drive (ATAPI, read command, enable mode, density) on a few\n"
                "sectors of the loaded audio disc and prints one row per mode with Pass or Fail and the\n"
                "byte order found. The drive's settings stay as they were unless --apply names a row\n"
                "(or 'first': the first row that passed); its mode is then kept with drive type Custom.\n"
                "Use it only when the Generic drive type does not read the drive. Each try is also\n"
                "written to zeltaAutoDetect.txt in the log folder (~/.local/state/plym-audio-cd-ripper,\n"
                "or the --home folder). Ctrl-C stops the tries.\n");
    return 0;
  }
  std::string apply;
  auto& a = ctx.args;
  // Only the exact pair "--apply VALUE" is accepted. A lone "--apply" is reported as an unknown
  // argument.
  if (a.size() == 2 && a[0] == "--apply") apply = a[1];
  else if (!a.empty()) return CliUsageError("autodetect: unknown argument '" + a[0] + "' (see --help)");
  int chosen = -1;
  if (!apply.empty() && apply != "first") {
    char* end = nullptr;
    long v = std::strtol(apply.c_str(), &end, 10);
    // Row numbers must parse fully and lie in 0..kAutoDetectRows-1, so "3x" and "-1" are refused.
    if (*end || v < 0 || v >= kAutoDetectRows) return CliUsageError("autodetect: --apply takes a row number or 'first'");
    chosen = int(v);
  }
  if (int rc = CliSelectKeptDrive(ctx)) return rc;

  CDreloLibrary& lib = DreloLib();
  CAutoDetectModel probe(lib);
  const bool terminal = isatty(STDERR_FILENO);
  if (terminal)
    probe.SetListener([&probe] {
      std::fprintf(stderr, "\rTrying read modes: %zu of %d", probe.Rows().size(), kAutoDetectRows);
    });
  g_probe = &probe;
  // The handlers are replaced only around the probe's run, and the previous ones are restored
  // right after.
  auto previousInt = std::signal(SIGINT, OnInterrupt);
  auto previousTerm = std::signal(SIGTERM, OnInterrupt);
  probe.Start();
  probe.WaitFinished(std::chrono::hours(24));
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  g_probe = nullptr;
  if (terminal) std::fprintf(stderr, "\n");

  const auto rows = probe.Rows();
  PrintTable(rows);
  // "first" picks the lowest-numbered row that passed.
  if (apply == "first")
    for (size_t i = 0; i < rows.size() && chosen < 0; ++i)
      if (rows[i].pass) chosen = int(i);
  // Nothing is applied after an interrupt, without --apply, or when no row matches. The interrupt
  // is checked first, so it decides the exit status.
  if (g_interrupted || apply.empty() || chosen < 0 || chosen >= int(rows.size())) {
    probe.Close();
    if (g_interrupted) {
      std::fprintf(stderr, "plym-cli: autodetect stopped; the drive's settings are unchanged\n");
      return CliSignalExitStatus();
    }
    if (!apply.empty()) {
      std::fprintf(stderr, "plym-cli: %s; the drive's settings are unchanged\n",
                   apply == "first" ? "no read mode passed" : "there is no such row");
      return 1;
    }
    return 0;
  }
  // Ok returns an error text when the mode cannot be kept. The drive kind is set and the settings
  // saved only after it succeeds.
  if (auto error = probe.Ok(chosen)) {
    probe.Close();
    std::fprintf(stderr, "plym-cli: %s\n", error->c_str());
    return 1;
  }
  lib.SetDriveKind(19);
  Config().Save();
  std::string name = rows[size_t(chosen)].cells[0];
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::printf("Kept row %d (%s) as the drive's read mode, drive type Custom%s\n", chosen, name.c_str(),
              rows[size_t(chosen)].pass ? "" : " (it failed here)");
  return 0;
}

CliRegistration reg{"autodetect", "Find the read mode a CD drive needs", RunAutodetect};

}  // namespace
