// plym-cli batch: works off the queue of discs that still need a remote lookup.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CancelOnSignal.h"
#include "app/cli/CliCommand.h"
#include "app/cli/CliLookup.h"
#include "core/AtomicFile.h"
#include "core/TextClean.h"
#include "metadata/AlbumServices.h"
#include "metadata/cddb.h"

namespace {

// The queue's lines (none when the file is missing or is no file of ours: never blocks on a FIFO).
std::vector<std::string> QueueLines() {
  std::string text;
  std::vector<std::string> lines;
  // When the file cannot be read, the queue is reported as empty.
  if (!plym::ReadWholeFile(CDdb::BatchFileName(), text)) return lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int QueuedDiscs() {
  int n = 0;
  // Blank lines are not counted as discs.
  for (const std::string& line : QueueLines()) n += !line.empty();
  return n;
}

int RunBatch(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli batch [--list]\n"
                "Looks up the discs queued in CDDB_Batch.txt (in the local CDDB folder) on the selected\n"
                "remote site, one after the other, storing what is found in the local store. A disc\n"
                "leaves the queue when it was tried; the run stops at the first disc not found.\n"
                "Exit status 0 when every disc tried was found, 1 when a lookup failed or the run\n"
                "was cancelled.\n\n"
                "  --list   print the queue and do nothing else\n");
    return 0;
  }
  // --list is honoured only as the sole argument.
  if (ctx.args.size() == 1 && ctx.args[0] == "--list") {
    for (const std::string& line : QueueLines()) std::printf("%s\n", plym::TerminalText(line).c_str());
    return 0;
  }
  if (!ctx.args.empty()) return CliUsageError("batch: unknown argument '" + ctx.args[0] + "'");
  CliStartMetadataCommand(0);
  // The count taken before the lookup and the count after give the number of discs tried: 5 before
  // and 2 after means 3 tried.
  const int before = QueuedDiscs();
  BatchRunSummary summary;
  CliLookupRun run;
  CliRunLookup([&summary](ILookupProgress& progress, CCancelToken& cancel) {
    return ReadRemoteCDDBBatch(&progress, &cancel, &summary);
  }, &run);
  const int after = QueuedDiscs();
  std::printf("%d disc(s) tried, %d found, %d still queued.\n", before - after, summary.found, after);
  if (!summary.failedLine.empty()) {
    // The disc is named by the first word of the failed queue line.
    std::string disc = summary.failedLine.substr(0, summary.failedLine.find(' '));
    std::fprintf(stderr, "batch: the lookup of disc %s failed (see above) and ended the run; it left the queue\n",
                 plym::TerminalText(disc).c_str());
  }
  if (summary.cancelled) std::fprintf(stderr, "batch: cancelled\n");
  // A cancellation caused by a signal returns the signal status. A failure on an unreachable site
  // returns kExitUnreachable. Anything else is OK only with no failure and no cancellation.
  if (summary.cancelled && run.interrupted) return CliSignalExitStatus();
  if (!summary.failedLine.empty() && run.unreachable) return kExitUnreachable;
  return summary.failedLine.empty() && !summary.cancelled ? kExitOk : kExitFailed;
}

CliRegistration reg{"batch", "Look up the discs queued for a remote lookup", RunBatch};

}  // namespace
