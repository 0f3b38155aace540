/*
 * Runs a rip from the command line. It parses the flags that every ripping command shares, and
 * while a CliRipSettings object lives it puts them into the global Config in place of the saved
 * values. It answers the job's overwrite questions from those flags or from the terminal, starts a
 * CRipJob and polls it until it ends, drawing either one updating progress line or plain per-step
 * lines. It then prints one summary block per track, including rip status, checksums and loudness,
 * and turns the outcomes into the exit status. CliRipDisc chains these steps for a whole disc, and
 * ParseTrackList reads track selections such as "1,3-5".
 */
#include "app/cli/CliRip.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/cli/CancelOnSignal.h"
#include "app/cli/CliDrive.h"
#include "app/cli/CliEncoders.h"
#include "app/cli/CliOutput.h"
#include "core/Paths.h"
#include "core/Config.h"
#include "core/TextClean.h"
#include "disc/CDInfo.h"
#include "core/UserInterface.h"
#include "models/AppStartup.h"
#include "pipeline/RipJob.h"
#include "pipeline/RipStatusFile.h"

// Lists the flags that ParseCliRipOptions recognises, so a flag added there needs its line here as
// well.
const char* const kCliRipOptionsHelp =
    "  --wav              write WAV files instead of encoding\n"
    "  --encoder NAME     encode with this encoder (a name such as flac, mp3, vorbis, wav, or an ID;\n"
    "                     see 'plym-cli encoders') instead of EncoderType\n"
    "  --output DIR       output folder instead of MP3OutputDir\n"
    "  --format STRING    file-name format instead of FileFormatString (%1 artist, %2 album, %7 track\n"
    "                     number with leading zero, %4 title, ...; '/' separates folders)\n"
    "  --normalize        normalize the tracks (bNormTrack)\n"
    "  --overwrite        overwrite existing files without asking\n"
    "  --no-overwrite     skip existing files without asking\n"
    "  --test-and-copy    read every track twice and compare the CRCs (TestAndCopy)\n"
    "  --jobs N           encode up to N tracks at once while the next ones are read\n"
    "                     (RipEncodeJobs; 0 there: one per core; 1: encode while reading)\n"
    "Options change the settings for this run only. Ctrl+C cancels after the current read; the\n"
    "unfinished file is removed.\n";

namespace {

// Overwrite questions from the flags, or from the terminal when asking is allowed.
class RipUserInterface : public plym::NonInteractiveUserInterface {
 public:
  // overwrite is -1 (ask on a terminal), 0 (never) or 1 (always).
  explicit RipUserInterface(int overwrite) : m_overwrite(overwrite) {}
  // Only Info messages go through CliInfo; every other kind is reported through CliError.
  void ShowMessage(const std::string& text, plym::MessageKind kind) override {
    if (kind == plym::MessageKind::Info)
      CliInfo(plym::TerminalText(text));
    else
      CliError(plym::TerminalText(text));
  }
  plym::OverwriteAnswer AskOverwrite(const std::string& text) override {
    // The flags are checked first. Only with -1 and a terminal on stdin is the user asked, so a
    // run fed from a pipe never waits for an answer.
    if (m_overwrite == 1) return plym::OverwriteAnswer::Yes;
    if (m_overwrite == 0 || !isatty(STDIN_FILENO)) return plym::OverwriteAnswer::No;
    CliPromptScope prompt;  // the progress line stays away until the answer is in
    std::fprintf(stderr, "%s\n[y]es, yes to [a]ll, [n]o, no to a[l]l: ", plym::TerminalText(text).c_str());
    std::fflush(stderr);
    std::string line;
    // End of input on stdin counts as No.
    if (!std::getline(std::cin, line)) return plym::OverwriteAnswer::No;
    // Only exact lowercase answers count: "y" or "yes" mean Yes, "a" means YesToAll and "l" means
    // NoToAll. Anything else, such as "n", "Y" or an empty line, falls through to No.
    if (line == "y" || line == "yes") return plym::OverwriteAnswer::Yes;
    if (line == "a") return plym::OverwriteAnswer::YesToAll;
    if (line == "l") return plym::OverwriteAnswer::NoToAll;
    return plym::OverwriteAnswer::No;
  }

 private:
  int m_overwrite;
};

// Maps a track's result code to its summary word: 0 gives "written", 2 gives "skipped", and any
// other value, such as 1, gives "failed".
const char* ResultText(int result) {
  switch (result) {
    case 0: return "written";
    case 2: return "skipped";
    default: return "failed";
  }
}

}  // namespace

std::shared_ptr<plym::IUserInterface> MakeCliJobUserInterface(int overwrite) {
  return std::make_shared<RipUserInterface>(overwrite);
}

// Walks args once and takes out the shared flags. A later flag overrides an earlier one, so
// "--overwrite --no-overwrite" leaves 0. Anything unrecognised is kept in its original order for
// the command. On the first bad value it sets rc, returns false and leaves args untouched.
bool ParseCliRipOptions(std::vector<std::string>& args, CliRipOptions& o, int& rc) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns false when the flag is the last argument. Otherwise it advances i past the value, so
    // the loop never reads that value as a flag.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--wav") {
      o.wav = true;
    } else if (a == "--encoder") {
      if (!value(v)) {
        rc = CliUsageError("--encoder needs an encoder's name or ID (see 'plym-cli encoders')");
        return false;
      }
      if (!CliParseEncoder("--encoder", v, o.encoder, rc)) return false;
    } else if (a == "--output") {
      if (!value(o.output)) {
        rc = CliUsageError("--output needs a folder");
        return false;
      }
    } else if (a == "--format") {
      // Both a missing value and a value without '%' are refused: "--format album" fails, while
      // "--format %1/%2/%7-%4" passes.
      if (!value(o.format) || o.format.find('%') == std::string::npos) {
        rc = CliUsageError("--format needs a format with at least one '%' identifier");
        return false;
      }
    } else if (a == "--normalize") {
      o.normalize = true;
    } else if (a == "--test-and-copy") {
      o.testAndCopy = true;
    } else if (a == "--jobs") {
      char* end = nullptr;
      // The comma expression stores the number and then requires strtol to have used every
      // character. "3x" fails on the leftover 'x', and "0" or "-2" fail the check against 1. An
      // empty value parses as 0 and fails too.
      if (!value(v) || (o.jobs = int(std::strtol(v.c_str(), &end, 10)), *end != '\0') || o.jobs < 1) {
        rc = CliUsageError("--jobs needs a number of 1 or more");
        return false;
      }
    } else if (a == "--overwrite") {
      o.overwrite = 1;
    } else if (a == "--no-overwrite") {
      o.overwrite = 0;
    } else {
      rest.push_back(a);
    }
  }
  // Checked after the loop, so the flags conflict in either order. An encoder of -2 means
  // --encoder was not given.
  if (o.wav && o.encoder != -2) {
    rc = CliUsageError("--wav and --encoder exclude each other");
    return false;
  }
  args = rest;
  return true;
}

// Saves all seven settings first, then overrides only those the options set. An encoder of -2,
// jobs of 0, overwrite of -1 or an empty string leaves the configured value alone. --normalize and
// --test-and-copy can only switch their setting on.
CliRipSettings::CliRipSettings(const CliRipOptions& o) {
  CConfig& c = Config();
  m_encoderType = c.EncoderType;
  m_normTrack = c.bNormTrack;
  m_overwrite = c.OverwriteExisting;
  m_outputDir = c.MP3OutputDir;
  m_format = c.FileFormatString;
  m_testAndCopy = c.TestAndCopy;
  m_jobs = c.RipEncodeJobs;
  if (o.jobs > 0) c.RipEncodeJobs = o.jobs;
  if (o.testAndCopy) c.TestAndCopy = 1;
  if (o.encoder != -2) c.EncoderType = o.encoder;
  if (o.normalize) c.bNormTrack = 1;
  if (o.overwrite == 1) c.OverwriteExisting = 1;
  if (o.overwrite == 0) c.OverwriteExisting = 0;
  if (!o.output.empty()) c.MP3OutputDir = o.output;
  if (!o.format.empty()) c.FileFormatString = o.format;
}

// Restores all seven saved values whether or not they were overridden, so any change made to these
// keys during the run is undone as well.
CliRipSettings::~CliRipSettings() {
  CConfig& c = Config();
  c.EncoderType = m_encoderType;
  c.bNormTrack = m_normTrack;
  c.OverwriteExisting = m_overwrite;
  c.MP3OutputDir = m_outputDir;
  c.FileFormatString = m_format;
  c.TestAndCopy = m_testAndCopy;
  c.RipEncodeJobs = m_jobs;
}

namespace {

// The one progress line of a rip: the job as a whole (tracks done, percent of the audio, time
// left), then the step of the track being read and its file.
class RipProgress {
 public:
  // Weighs each task by its sector count, end minus start plus one, with a floor of 1. A track
  // spanning sectors 0..149 weighs 150. The floor gives every task some weight and keeps m_total
  // above zero whenever there is a task.
  RipProgress(CTrackTaskList& tasks) : m_start(std::chrono::steady_clock::now()) {
    for (int i = 0; i < tasks.Count(); ++i) {
      CTrackTask t = tasks.Get(i);
      m_sectors.push_back(std::max<long>(1, long(t.m_nEndSector) - long(t.m_nStartSector) + 1));
      m_names.push_back(plym::SplitPath(t.m_strFile).Name());
      m_total += m_sectors.back();
    }
  }

  void Show(const RipDisplay& d, int done) {
    // Nothing is drawn while the job is idle or when the task index is outside the list built at
    // construction.
    if (d.step == CRipJob::kStepIdle || d.task < 0 || d.task >= int(m_sectors.size())) return;
    long before = 0;
    for (int i = 0; i < d.task; ++i) before += m_sectors[size_t(i)];
    // The job's share done is the sectors of the finished tasks plus the current task's sectors
    // scaled by its bar. With weights {100, 300}, task 1 at 50% gives (100 + 150) / 400 = 0.625,
    // shown as 62%.
    const double fraction =
        std::clamp((double(before) + double(m_sectors[size_t(d.task)]) * d.bar1 / 100.0) / double(m_total), 0.0, 1.0);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    std::string left = "--:--";
    // Time left is elapsed / fraction * (1 - fraction), rounded. It is shown only after 1% and 2
    // seconds, so the first ticks give no wild guess: 60 s at 0.25 gives 180 s.
    if (fraction > 0.01 && elapsed > 2) left = CTimeEstimator::FormatMinSec(long(elapsed / fraction * (1 - fraction) + 0.5));
    char head[160];
    std::snprintf(head, sizeof head, "%d/%d done %3d%% %s left | %s %3d%%", done, d.tasks, int(fraction * 100),
                  left.c_str(), StepWord(d.step), d.bar1);
    const std::string name = plym::TerminalText(m_names[size_t(d.task)]);
    // The third text joins the task index and step number, such as "2/1".
    m_progress.Show(head, name, std::to_string(d.task) + "/" + std::to_string(d.step));
  }
  // Plain lines (a pipe, a log): one per step of each track, as the job's own texts say it.
  void Plain(const RipDisplay& d) {
    // Works only off a terminal, and prints the job's own info1 text rather than the computed
    // percentages.
    if (m_progress.OnTerminal() || d.step == CRipJob::kStepIdle) return;
    m_progress.Show(plym::TerminalText(d.info1), plym::TerminalText(m_names[size_t(std::clamp(d.task, 0, int(m_names.size()) - 1))]),
                    std::to_string(d.task) + "/" + std::to_string(d.step));
  }
  // Where lines do not update: one when a track is finished (the ticks may miss a short track).
  void Finished(const TrackOutcome& o, int finished) const {
    // The index is clamped into the name list. The outcome word prefers cancelled over kept over
    // the result code, and track numbers below 10 get a leading zero, as in "Track 07".
    const size_t i = size_t(std::clamp(o.taskIndex, 0, int(m_names.size()) - 1));
    m_progress.Note("Track " + std::string(o.trackNumber < 10 ? "0" : "") + std::to_string(o.trackNumber) + " " +
                    (o.cancelled ? "cancelled" : o.keptExisting ? "kept" : ResultText(o.result)) + " (" +
                    std::to_string(finished) + "/" + std::to_string(m_names.size()) + "): " +
                    plym::TerminalText(m_names[i]));
  }
  bool OnTerminal() const { return m_progress.OnTerminal(); }
  void Clear() { m_progress.Clear(); }

 private:
  static const char* StepWord(int step) {
    switch (step) {
      case CRipJob::kStepExtracting: return "reading";
      case CRipJob::kStepConverting: return "encoding";
      case CRipJob::kStepNormalizing: return "normalizing";
      case CRipJob::kStepPeak: return "measuring";
      default: return "working";
    }
  }
  // m_start is taken at construction, so the time estimate includes the job's start-up. m_sectors
  // and m_names follow the task order, and m_total is the sum of m_sectors.
  CliProgress m_progress;
  std::chrono::steady_clock::time_point m_start;
  std::vector<long> m_sectors;
  std::vector<std::string> m_names;
  long m_total = 0;
};

// The word and the reason of a track that did not end as written.
std::string OutcomeReason(const TrackOutcome& o, int signalStatus) {
  // A cancelled track with no error text names SIGTERM when the exit status is 143. Otherwise any
  // error text wins, and the remaining cases are "skipped" (result 2) or a general failure.
  if (o.cancelled && o.error.empty())
    return signalStatus == 143 ? "cancelled (SIGTERM) before the track was complete; its unfinished file was removed"
                               : "cancelled before the track was complete; its unfinished file was removed";
  if (!o.error.empty()) return plym::TerminalText(o.error);
  return o.result == 2 ? "skipped" : "the track could not be completed";
}

// Cancellation takes precedence over the result code.
const char* OutcomeWord(const TrackOutcome& o) {
  if (o.cancelled) return "cancelled";
  return ResultText(o.result);
}

}  // namespace

// The order matters here. Swap in the CLI user interface, build the progress weights, install the
// cancel-on-signal handler, register callbacks, start, and poll until finished. Then close the
// job, drop the handler, print the summary and restore the previous user interface. The returned
// status is a signal status when the job did not complete.
int CliRunRipJob(CRipJob& job, CTrackTaskList& tasks, const CliRipOptions& options, unsigned long discId) {
  // The previous user interface is kept so that it can be put back before returning.
  auto previousUi = plym::SetUserInterface(MakeCliJobUserInterface(options.overwrite));
  CliApp().EnsureStatusReporter();  // reports the job when UseStatusServer is set
  // A full disk (or a file-size limit) must fail the write, not kill the program.
  std::signal(SIGXFSZ, SIG_IGN);

  RipProgress progress(tasks);
  // Ctrl+C cancels at once; the display below only wakes for its ticks and the job's end.
  auto onSignal = std::make_unique<CCancelOnSignal>([&job] { job.RequestCancel(); });
  // Decided once: a terminal polls every 400 ms and redraws the line, while other output polls
  // every 800 ms and prints plain step lines.
  const bool terminal = progress.OnTerminal();
  // Atomic, so the count stays correct whichever thread runs the trackFinished callback.
  std::atomic<int> finished{0};
  CRipJob::Callbacks callbacks;
  callbacks.trackFinished = [&](const TrackOutcome& o) { progress.Finished(o, ++finished); };
  // Callbacks must be set before Start, or the first tracks' notes would be lost.
  job.SetCallbacks(callbacks);
  job.Start();
  // After every wait, including the one that reports the end, the job is ticked and displayed, so
  // the final state is drawn once.
  for (bool done = false; !done;) {
    done = job.WaitForFinished(std::chrono::milliseconds(terminal ? 400 : 800));
    job.Tick();
    RipDisplay d = job.Display();
    if (terminal)
      progress.Show(d, int(job.Outcomes().size()));
    else
      progress.Plain(d);
  }
  // Close reports whether the job ran to completion. Signalled is read before the handler object
  // is destroyed.
  bool completed = job.Close();
  const bool signalled = onSignal->Signalled();
  // Removing the signal handler here means a Ctrl+C during the summary no longer cancels the job.
  onSignal.reset();
  progress.Clear();
  // When the job ended early without a signal, the status is 130.
  const int signalStatus = signalled ? CliSignalExitStatus() : 130;

  CRipStatusFile status;
  // The status file is keyed by the disc ID cut to 32 bits, and it is queried per track for its
  // status and jitter.
  status.Open(uint32_t(discId));
  int failures = 0, mismatches = 0, kept = 0;
  auto outcomes = job.Outcomes();
  for (const TrackOutcome& o : outcomes) {
    // A kept file counts neither as written nor as failed, and it gets none of the checks below.
    if (o.keptExisting) {
      // Not a failure: the file of an earlier rip stays, as the answer asked.
      ++kept;
      std::printf("Track %02d: %-8s %s\n", o.trackNumber, "kept", OutcomeReason(o, signalStatus).c_str());
      continue;
    }
    int jitter = 0;
    CRipStatusFile::Status s = status.Query(o.trackNumber, &jitter);
    std::printf("Track %02d: %-8s status %-4s %s\n", o.trackNumber, OutcomeWord(o),
                CRipStatusFile::StatusColumnText(s, jitter).c_str(), o.file.c_str());
    // The reason goes both into the summary on stdout and into the error stream.
    if (o.result != 0 || o.cancelled) {
      const std::string reason = OutcomeReason(o, signalStatus);
      std::printf("          %s\n", reason.c_str());
      CliError("track " + std::string(o.trackNumber < 10 ? "0" : "") + std::to_string(o.trackNumber) + " " +
               OutcomeWord(o) + ": " + reason);
    }
    if (o.haveChecksums) {
      std::printf("          CRC32 %08X%s%s%s\n", o.checksums.crc32,
                  o.tested ? (o.CrcMismatch() ? ", test read DIFFERENT" : ", test read the same") : "",
                  o.accurateRip.empty() ? "" : ", AccurateRip: ", o.accurateRip.c_str());
      if (!o.ctdb.empty()) std::printf("          CTDB CRC %08X: %s\n", o.checksums.ctdbCrc, o.ctdb.c_str());
      if (o.CrcMismatch()) {
        char text[160];
        std::snprintf(text, sizeof text, "track %02d: the test read and the copy differ (CRC32 %08X and %08X)",
                      o.trackNumber, o.testCrc, o.checksums.crc32);
        CliError(text);
      }
    }
    if (o.loudness.haveTrack) std::printf("          %s\n", LoudnessText(o.loudness).c_str());
    // Skipped tracks (result 2) count as failures here, but cancelled ones do not. A CRC mismatch
    // is counted separately.
    if (o.result != 0 && !o.cancelled) ++failures;
    if (o.CrcMismatch()) ++mismatches;
  }
  if (!job.AccurateRipSummary().empty()) std::printf("AccurateRip: %s\n", plym::TerminalText(job.AccurateRipSummary()).c_str());
  if (!job.CtdbSummary().empty()) std::printf("CTDB: %s\n", plym::TerminalText(job.CtdbSummary()).c_str());
  if (!job.RipLogFile().empty()) std::printf("Rip log: %s\n", plym::TerminalText(job.RipLogFile()).c_str());
  // Tasks without an outcome were never started: 12 tasks and 7 outcomes leave 5. If the job
  // completed anyway, an earlier track must have stopped it.
  int notStarted = tasks.Count() - int(outcomes.size());
  if (notStarted > 0)
    std::printf("%d track(s) not started: %s\n", notStarted,
                completed ? "an earlier track stopped the rip" : "the rip was cancelled");
  // With 10 outcomes, 1 failure, 2 kept and 1 cancelled, this gives 6 written.
  const int written = int(outcomes.size()) - failures - kept -
                      int(std::count_if(outcomes.begin(), outcomes.end(), [](const TrackOutcome& o) { return o.cancelled; }));
  std::printf("%s: %d of %d track(s) written", completed ? "Done" : "Cancelled", written, tasks.Count());
  if (kept > 0) std::printf(", %d kept as they were", kept);
  std::printf("\n");
  if (mismatches > 0) std::printf("%d track(s) read differently by the test and the copy\n", mismatches);
  // Status records and logs that could not be written make the job fail: what it was asked to
  // leave behind is missing.
  const std::vector<std::string> problems = job.RecordProblems();
  // Each problem is printed both in the summary and on stderr.
  for (const std::string& p : problems) {
    std::printf("%s\n", plym::TerminalText(p).c_str());
    std::fprintf(stderr, "plym-cli: %s\n", plym::TerminalText(p).c_str());
  }

  plym::SetUserInterface(previousUi);
  // An uncompleted job returns its signal status even when the tracks it did finish were fine.
  if (!completed) return signalStatus;
  // Success needs no failed or skipped track, no mismatch, every task started and every record
  // written.
  return failures == 0 && mismatches == 0 && notStarted == 0 && problems.empty() ? kExitOk : kExitFailed;
}

// The settings are declared before the job, so the job is destroyed before the overridden settings
// are restored.
int CliRipDisc(const CliContext& ctx, const CliRipOptions& options, const CliTaskBuilder& build) {
  CDInfo info;
  // A non-zero status from reading the TOC is returned unchanged.
  if (int rc = CliReadToc(ctx, info)) return rc;
  info.ReadCDInfo();
  CliRipSettings settings(options);
  // This runs after the override, so the encoder checked is the one --encoder chose. With --wav no
  // encoder is checked.
  if (!options.wav && !CliEncoderReady(Config().EncoderType)) return kExitFailed;
  CRipJob job;  // clears the task list
  std::string error;
  // The job is created first, so the builder appends to an empty global list. A negative count
  // carries a reason in error, and zero means no audio track.
  int made = build(info, TrackTaskList(), &error);
  if (made <= 0) {
    std::fprintf(stderr, "plym-cli: %s\n", made < 0 ? error.c_str() : "no audio track to rip");
    return 1;
  }
  return CliRunRipJob(job, TrackTaskList(), options, info.GetDiscID());
}

// "1,3-5" -> {1, 3, 4, 5}; false when malformed.
bool ParseTrackList(const std::string& text, std::vector<int>& tracks) {
  // Splits the text at commas and appends to tracks without clearing it. "2,5-7" adds 2, 5, 6 and
  // 7, and duplicates such as "1,1" are kept. The trailing %c catches junk: "3x" and "3-5x" match
  // neither pattern and are refused.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    int a = 0, b = 0;
    char extra = 0;
    if (std::sscanf(item.c_str(), "%d-%d%c", &a, &b, &extra) == 2) {
      // A range must run upward and lie within 1..99, so "5-3" and "1-100" are refused.
      if (a < 1 || b < a || b > 99) return false;
      for (int t = a; t <= b; ++t) tracks.push_back(t);
    } else if (std::sscanf(item.c_str(), "%d%c", &a, &extra) == 1 && a >= 1 && a <= 99) {
      tracks.push_back(a);
    } else {
      return false;
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  // True only when at least one track has been collected.
  return !tracks.empty();
}
