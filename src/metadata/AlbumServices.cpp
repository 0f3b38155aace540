/*
 * Connects the album record to the CDDB services: InstallMetadataServices points CDInfo's hooks at
 * these functions, and remote operations go through RunLookup, which uses the runner a front end
 * installed or else a plain worker. A local read that finds nothing either starts a remote lookup
 * at once or queues the disc. The batch run works off that queue one line at a time.
 */
#include "metadata/AlbumServices.h"

#include <mutex>
#include <sstream>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/TextUtil.h"
#include "disc/CDInfo.h"
#include "metadata/SavedRelease.h"
#include "metadata/cddb.h"

namespace {

// Function-local, so a front end may set the runner from its own static initialisers.
struct RunnerSlot {
  std::mutex mutex;
  LookupRunner runner;
};
RunnerSlot& Runner() {
  static RunnerSlot slot;
  return slot;
}

int RunOnWorker(const CLookupWorker::Operation& operation) {
  CLookupWorker worker(operation);
  worker.Start();
  // Waits with a bound of 365 days before taking the result.
  worker.WaitFinished(std::chrono::hours(24 * 365));
  return worker.Result();
}

// A debug setting, off unless it is set to a non-zero value.
bool AlwaysAddToBatch() { return Config().Ini().GetValue("Debug", "AlwaysAddToBatch", 0) != 0; }

}  // namespace

void InstallMetadataServices() {
  CDInfoHooks& hooks = GetCDInfoHooks();
  hooks.readLocalCDDB = [](CDInfo& info) { return ReadLocalCDDB(info); };
  hooks.saveLocalCDDB = [](CDInfo& info) { return CDdb(&info).WriteLocalEntry(); };
  hooks.readSavedRelease = [](CDInfo& info, bool texts) { return ReadSavedRelease(info, texts); };
  hooks.saveRelease = [](const CDInfo& info) { return SaveRelease(info); };
}

void SetLookupRunner(LookupRunner runner) {
  std::lock_guard lock(Runner().mutex);
  Runner().runner = std::move(runner);
}

int RunLookup(const CLookupWorker::Operation& operation) {
  LookupRunner runner;
  {
    std::lock_guard lock(Runner().mutex);
    // The runner is copied under the lock and called outside it, so the lock is not held while the
    // operation runs.
    runner = Runner().runner;
  }
  return runner ? runner(operation) : RunOnWorker(operation);
}

bool ReadLocalCDDB(CDInfo& info) {
  if (info.GetNumTracks() <= 0) return false;
  CDdb cddb(&info);
  // Queues the disc even before the local store is asked.
  if (AlwaysAddToBatch()) cddb.AddRemoveQueryBatch(true);
  if (cddb.QueryLocal()) return true;
  if (Config().CDBBAutoConnect == 1) {
    // Returns true whatever the remote lookup gives.
    RunLookup([&info](ILookupProgress& progress, CCancelToken& cancel) { return ReadRemoteCDDB(info, &progress, &cancel); });
    return true;
  }
  // Queues the disc for a later batch run; AddRemoveQueryBatch removes its line first, so the line
  // appears only once.
  cddb.AddRemoveQueryBatch(true);
  return false;
}

int ReadRemoteCDDB(CDInfo& info, ILookupProgress* progress, CCancelToken* cancel) {
  int result = CDdb(&info, progress, cancel).QueryRemote();
  if (result == 1 && Config().SaveToCDPlayer) info.SaveCDPlayerIni();
  return result;
}

namespace {

// A batch line as an album record: false when a field is missing or the disc has 99 tracks or more.
bool RecordFromBatchLine(const std::string& line, CDInfo& info) {
  std::istringstream in(line);
  std::string idText;
  int tracks = 0;
  // The line has BatchLine's format: the hex disc ID, the track count, one start sector per track
  // and the total seconds.
  if (!(in >> idText >> tracks) || tracks <= 0 || tracks >= 99) return false;
  std::vector<int> starts(size_t(tracks), 0);
  for (int& s : starts)
    if (!(in >> s) || s < 0) return false;
  int seconds = 0;
  if (!(in >> seconds) || seconds <= 0) return false;
  std::vector<DR_TocEntryData> toc;
  for (int k = 0; k < tracks; ++k) toc.push_back({uint32_t(starts[size_t(k)]), 0, uint8_t(k + 1), {0, 0}});
  // The lead-out sector is the total seconds in sectors less the lead-in.
  toc.push_back({uint32_t(seconds * kSectorsPerSecond - kLeadInSectors), 0, kTocLeadOut, {0, 0}});
  info.SetToc(toc);
  info.CalculateDiscID();
  // Replaces the computed ID with the one from the queue line.
  info.SetDiscID(uint32_t(std::stoul(idText, nullptr, 16)));
  info.Init();
  return true;
}

}  // namespace

int ReadRemoteCDDBBatch(ILookupProgress* progress, CCancelToken* cancel, BatchRunSummary* summary) {
  BatchRunSummary unused;
  BatchRunSummary& outcome = summary ? *summary : unused;
  outcome = BatchRunSummary();
  bool previousOk = true;
  while (previousOk && !(cancel && cancel->IsCancelled())) {
    // The queue is reopened for each disc because each pass rewrites it, and only its first line
    // is read.
    FILE* f = plym::OpenStreamForReading(CDdb::BatchFileName());
    if (!f) break;
    char buf[2048];
    bool got = std::fgets(buf, sizeof buf, f) != nullptr;
    std::fclose(f);
    if (!got) break;
    const std::string line = buf;
    CDInfo info;
    previousOk = false;
    try {
      if (RecordFromBatchLine(line, info)) previousOk = CDdb(&info, progress, cancel).QueryRemote() == 1;
    } catch (const std::exception&) {  // a disc ID that is not hexadecimal
      previousOk = false;
    }
    // The line leaves the queue whether or not its lookup succeeded, and a failure ends the run.
    CDdb(&info).RemoveFromCDDBBatch(line);
    if (previousOk) ++outcome.found;
    else if (!(cancel && cancel->IsCancelled())) outcome.failedLine = line;
  }
  outcome.cancelled = cancel && cancel->IsCancelled();
  return 1;
}

int SubmitRemoteCDDB(CDInfo& info, ILookupProgress* progress, CCancelToken* cancel, bool testRun) {
  return CDdb(&info, progress, cancel).SubmitEntry(testRun);
}

std::string SubmissionProblem(const CDInfo& info) {
  // A text counts as a default when it is empty or contains any of the listed strings; the genre
  // must differ from its string, ignoring case.
  auto bad = [](const std::string& text, const std::vector<int>& defaults) {
    if (text.empty()) return true;
    for (int id : defaults)
      if (text.find(GetString(id)) != std::string::npos) return true;
    return false;
  };
  bool complete = !bad(info.GetTitle(), {3040}) && !bad(info.GetArtist(), {3039}) &&
                  !plym::EqualsNoCase(info.GetGenre(), GetString(3127));
  for (int n = 0; complete && n < info.GetNumTracks(); ++n) complete = !bad(info.GetTrackName(n), {3090, 3089});
  return complete ? std::string() : GetString(3091);
}
