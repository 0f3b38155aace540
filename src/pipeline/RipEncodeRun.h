// One track of a ripping job that encodes on workers: read into a WAV of the job's own, then
// encoded into its output by a worker, then finished by the job in list order.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "pipeline/EncodeSession.h"
#include "pipeline/FlacSplitEncode.h"
#include "pipeline/RipJob.h"

struct CRipJob::EncodeRun {
  int index = 0;
  CTrackTask task;  // the session encodes for this record: it never moves
  std::shared_ptr<CEncoder> encoder;
  std::unique_ptr<CEncodeSession> session;  // opened on the output before the track is read
  std::string wav;                          // the track's audio in the job's folder
  int readResult = 0;
  bool encodes = false;  // the read succeeded: a worker encodes the WAV

  // What the read left for the track's outcome and records.
  std::unique_ptr<CRipStatusFile> statusFile;  // holding its lines until the track is finished
  bool replaceOutput = false;
  std::string reason;
  bool keptExisting = false;
  bool haveChecksums = false;
  TrackChecksumValues checksums;
  std::shared_ptr<CTrackLoudness> loudness;
  bool tested = false;
  uint32_t testCrc = 0;
  int jitterErrors = 0;
  std::chrono::steady_clock::time_point readStart;

  // Set by the encode workers.
  std::atomic<int> percent{0};
  // A long track encoded in pieces by several workers: the split, and its items still running
  // or queued (under the job's run lock); the worker that ends the last one joins the pieces.
  std::unique_ptr<CFlacSplitEncode> split;
  int itemsLeft = 0;
  bool done = false;      // under the job's run lock
  bool complete = false;  // the whole track was encoded
  std::string error;
  std::unique_ptr<CPartFile> output;
  std::chrono::steady_clock::time_point encodeEnd;
};
