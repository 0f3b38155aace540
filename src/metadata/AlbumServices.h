// The album record's metadata operations: the local store branch of the source chain (with
// auto-connect and batch queueing), the remote read, the batch run, the submission and its
// completeness check. These are the operations the lookup worker runs.
#pragma once
#include <functional>
#include <string>

#include "metadata/LookupWorker.h"

class CDInfo;

// Hooks the local store into CDInfo's source chain and SaveCDInfo. Front ends call it at start-up.
void InstallMetadataServices();

// Runs a remote operation as a front end shows it (the GUI's progress dialog, the CLI's stderr
// lines) and returns its result once it has ended. The default runs it on a worker without showing
// anything.
using LookupRunner = std::function<int(const CLookupWorker::Operation& operation)>;
void SetLookupRunner(LookupRunner runner);  // empty restores the default
int RunLookup(const CLookupWorker::Operation& operation);

// The local store branch of CDInfo::ReadLocalCDDB: true when the record was filled, or when a
// remote lookup ran because auto-connect is on (whatever its result).
bool ReadLocalCDDB(CDInfo& info);
// QueryRemote for the record, then CDPlayer.ini when SaveToCDPlayer is set. 1 = found.
int ReadRemoteCDDB(CDInfo& info, ILookupProgress* progress, CCancelToken* cancel);
// What a batch run came to: discs found, the line of the disc whose lookup failed and ended the
// run (empty when none did), and whether the run was cancelled.
struct BatchRunSummary {
  int found = 0;
  std::string failedLine;
  bool cancelled = false;
};
// Works off the batch queue until a lookup fails, the queue is empty or the run is cancelled. 1.
int ReadRemoteCDDBBatch(ILookupProgress* progress, CCancelToken* cancel, BatchRunSummary* summary = nullptr);
// SubmitEntry for the record (a test submission when `testRun` or the settings ask for one).
// 1 = accepted.
int SubmitRemoteCDDB(CDInfo& info, ILookupProgress* progress, CCancelToken* cancel, bool testRun = false);

// The checks before a submission: every track named (not "AudioTrack"/"DataTrack"), title and
// artist set (not the defaults), genre not "Unknown". Empty when complete, else the text to show.
std::string SubmissionProblem(const CDInfo& info);
