// What a finished job says in its dialog and in the desktop's notification: a headline ("5 tracks
// ripped."), the lines that explain what did not go well (and the AccurateRip verdict and the rip
// log of a disc rip), and the folder the files went to.
#pragma once
#include <string>
#include <vector>

#include "pipeline/ConversionJob.h"
#include "pipeline/RipJob.h"

struct JobResult {
  std::string headline;
  std::vector<std::string> details;
  std::string folder;  // the outputs' common folder; empty when nothing was written
  bool problems = false;  // something failed, was skipped or the job was stopped
};

JobResult RipJobResult(const std::vector<TrackOutcome>& outcomes, int taskCount, bool completed, bool fromCD,
                       const std::string& accurateRip, const std::string& ripLog, const std::string& ctdb = "",
                       const std::vector<std::string>& recordProblems = {});
JobResult ConversionJobResult(const std::vector<ConversionOutcome>& outcomes, int taskCount, bool completed,
                              bool decodeToWav);

// The deepest folder that holds every file (without a trailing "/"); empty for no files.
std::string CommonFolder(const std::vector<std::string>& files);
