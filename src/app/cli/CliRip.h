// Shared by plym-cli rip and rip-section: per-run setting overrides, the overwrite answers, and
// running a ripping job with a progress line and a summary.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/CliCommand.h"

namespace plym {
class IUserInterface;
}
class CDInfo;
class CTrackTaskList;
class CRipJob;

// Options every ripping command takes. Parsing consumes them from `args` and leaves the rest.
struct CliRipOptions {
  bool wav = false;
  int encoder = -2;  // -2: the configured "EncoderType"
  std::string output;
  std::string format;
  bool normalize = false;
  int overwrite = -1;  // -1 ask (on a terminal), 0 never, 1 always
  bool testAndCopy = false;
  int jobs = 0;  // tracks encoded at once; 0: the "RipEncodeJobs" setting
};

// Parses the common options out of `args`; false (after a usage message) on a bad value.
bool ParseCliRipOptions(std::vector<std::string>& args, CliRipOptions& options, int& rc);

// Changes the settings for this run only; the destructor puts the old values back so the
// settings file does not keep them.
class CliRipSettings {
 public:
  explicit CliRipSettings(const CliRipOptions& options);
  ~CliRipSettings();

 private:
  int m_encoderType, m_normTrack, m_overwrite, m_testAndCopy, m_jobs;
  std::string m_outputDir, m_format;
};

// Runs the job over the tasks, shows progress, prints the summary. Returns the exit status.
int CliRunRipJob(CRipJob& job, CTrackTaskList& tasks, const CliRipOptions& options, unsigned long discId);

// Appends the tasks of a command; the number made, or -1 with the reason in `error`.
using CliTaskBuilder = std::function<int(CDInfo& info, CTrackTaskList& tasks, std::string* error)>;
// Reads the disc of --drive and its album information, applies the run's settings, builds the
// tasks and runs the job. Returns the exit status.
int CliRipDisc(const CliContext& ctx, const CliRipOptions& options, const CliTaskBuilder& build);

// "1,3-5" -> {1, 3, 4, 5} (track numbers 1..99); false when malformed.
bool ParseTrackList(const std::string& text, std::vector<int>& tracks);

// The user interface of a job run from the terminal: messages on stderr, overwrite questions
// answered by `overwrite` (1 always, 0 never) or, with -1, asked on a terminal (else "No").
std::shared_ptr<plym::IUserInterface> MakeCliJobUserInterface(int overwrite);

// Help text of the common options.
extern const char* const kCliRipOptionsHelp;
