// plym-cli convert [--to wav | --encoder NAME] [--output DIR] [--recursive] [--keep-layout] [--normalize]
//                  [--delete-source] [--riff-wav] [--jobs N] [--overwrite | --no-overwrite] FILE|DIR...
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/cli/CancelOnSignal.h"
#include "app/cli/CliCommand.h"
#include "app/cli/CliEncoders.h"
#include "app/cli/CliOutput.h"
#include "app/cli/CliRip.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "core/TextClean.h"
#include "core/UserInterface.h"
#include "encoders/Encode.h"
#include "pipeline/ConversionFiles.h"
#include "pipeline/ConversionJob.h"
#include "streams/ISndStream.h"

namespace {

// Shared between the signal handler and the waiting loop, so it is atomic. It is cleared before
// the handlers are installed. The fileFinished callback also reads it to choose the reason text
// for a file that has no error text of its own.
std::atomic<bool> g_interrupted{false};
// Installed for both SIGINT and SIGTERM while the job runs. It only notes the signal and raises
// the flag; the waiting loop turns that into a cancel request within one wait interval.
void OnInterrupt(int signo) {
  CliNoteSignal(signo);
  g_interrupted = true;
}

void PrintUsage() {
  std::printf(
      "Usage: plym-cli convert [--to wav | --encoder NAME] [--output DIR] [--recursive] [--keep-layout]\n"
      "                        [--normalize] [--delete-source] [--riff-wav] [--jobs N]\n"
      "                        [--overwrite | --no-overwrite] FILE|DIR...\n"
      "Converts sound files: with --encoder (default: EncoderType) into that encoder's format, keeping\n"
      "their tags; with --to wav into WAV files. A DIR stands for the readable files in it.\n"
      "  --output DIR      output folder (default: CnvOutputDir)\n"
      "  --recursive       take the files of the sub-folders of each DIR too\n"
      "  --keep-layout     recreate each file's sub-folder (below the DIR it came from) in the output\n"
      "  --normalize       bring each file to the configured level (NormLowLevel, NormHighLevel, ...)\n"
      "  --delete-source   delete each source once its output is complete\n"
      "  --riff-wav        wrap MPEG output in RIFF-WAV (encoders that support it)\n"
      "  --jobs N          files converted at once (default: ConvertJobs; 0 there: one per core)\n"
      "  --overwrite       overwrite existing outputs without asking\n"
      "  --no-overwrite    keep existing outputs without asking (default without a terminal)\n"
      "Prints each file's result and a summary. Ctrl+C cancels; unfinished outputs are removed.\n");
}

// Result code 0 reads "written" and 2 reads "skipped"; every other value reads "failed". Both the
// per-file line and the CliError message use this text.
const char* ResultText(int result) {
  switch (result) {
    case 0: return "written";
    case 2: return "skipped";
    default: return "failed";
  }
}

// Exit codes: help gives 0, and bad options come from CliUsageError. A missing input, no readable
// file or an output folder that cannot be made gives 1. A cancelled run gives
// CliSignalExitStatus(). Otherwise the result is kExitOk only when every task was written or kept.
int RunConvert(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    PrintUsage();
    return 0;
  }
  bool toWav = false, recursive = false;
  // overwrite is three-valued: -1 leaves the configured OverwriteExisting alone, 1 is --overwrite
  // and 0 is --no-overwrite. The later of the two flags wins. With no --encoder, the configured
  // EncoderType is used.
  int encoderId = Config().EncoderType, jobs = 0, overwrite = -1;
  bool haveEncoder = false, jobsGiven = false;
  ConversionRequest request;
  request.outputRoot = Config().GetCnvOutputDir();
  std::vector<std::string> inputs;
  auto& a = ctx.args;
  // Accepts only a whole base-10 number, so "8" gives 8 while "8x" or "" give false.
  auto number = [](const std::string& text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end) return false;
    out = int(v);
    return true;
  };
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& o = a[i];
    // Checked before any value is taken. Options with a value consume it with a[++i], so the value
    // is never taken for an input.
    bool hasValue = i + 1 < a.size();
    if (o == "--to") {
      // The word after --to is consumed even when it is not exactly "wav"; the command then stops
      // with a usage error.
      if (!hasValue || a[++i] != "wav") return CliUsageError("convert: --to takes 'wav'");
      toWav = true;
    } else if (o == "--encoder") {
      if (!hasValue) return CliUsageError("convert: --encoder needs an encoder's name or ID");
      int rc = 0;
      // On failure CliParseEncoder sets rc to the exit code, which is returned as it is.
      if (!CliParseEncoder("convert: --encoder", a[++i], encoderId, rc)) return rc;
      haveEncoder = true;
    } else if (o == "--output") {
      if (!hasValue) return CliUsageError("convert: --output needs a folder");
      request.outputRoot = a[++i];
    } else if (o == "--jobs") {
      // Only 1 or more is accepted here, so 0 ("one per core") can come only from the ConvertJobs
      // setting.
      if (!hasValue || !number(a[++i], jobs) || jobs < 1) return CliUsageError("convert: --jobs needs a number of 1 or more");
      jobsGiven = true;
    } else if (o == "--recursive") {
      recursive = true;
    } else if (o == "--keep-layout") {
      request.keepLayout = true;
    } else if (o == "--normalize") {
      request.normalize = true;
    } else if (o == "--delete-source") {
      request.deleteSource = true;
    } else if (o == "--riff-wav") {
      request.riffWav = true;
    } else if (o == "--overwrite") {
      overwrite = 1;
    } else if (o == "--no-overwrite") {
      overwrite = 0;
    } else if (!o.empty() && o[0] == '-') {
      return CliUsageError("convert: unknown option " + o);
    } else {
      inputs.push_back(o);
    }
  }
  // Checked after the loop, so the order of the options does not matter.
  if (toWav && haveEncoder) return CliUsageError("convert: --to wav and --encoder exclude each other");
  if (inputs.empty()) return CliUsageError("convert: needs at least one file or folder");
  if (!toWav) {
    // Only encoder output needs a ready encoder; --to wav always uses the fixed WAV target.
    if (!CliEncoderReady(encoderId)) return kExitFailed;
  }
  request.encoderId = toWav ? ENCODER_WAV_FIXED : encoderId;

  // The files: each FILE as it is, each DIR's readable files (and its sub-folders' with --recursive).
  const std::string readable = ReadableFileTypes();
  // Each entry pairs a file with the folder it was picked from. For a DIR input that folder is the
  // DIR itself, and for a FILE input it is the file's own folder.
  std::vector<PickedFile> files;
  // Each input is copied so trailing slashes can be cut: "music//" becomes "music", while "/"
  // stays "/". The trimmed form is also the folder stored with each listed file.
  for (std::string input : inputs) {
    while (input.size() > 1 && input.back() == '/') input.pop_back();
    if (plym::IsDirectory(input)) {
      for (const ListedFile& f : ListFiles(input, readable, recursive)) files.push_back({f.FullName(), input});
    } else if (plym::FileExists(input)) {
      files.push_back({input, plym::SplitPath(input).dir});
    } else {
      // One missing input stops the whole command before anything is converted.
      std::fprintf(stderr, "plym-cli: %s: no such file or folder\n", plym::TerminalText(input).c_str());
      return 1;
    }
  }
  // For example, every DIR held only files of other types.
  if (files.empty()) {
    std::fprintf(stderr, "plym-cli: no readable file found (%s)\n", readable.c_str());
    return 1;
  }
  // Made before the config and signals are touched, so this early return needs nothing restored.
  if (!plym::CreateDirectories(request.outputRoot)) {
    std::fprintf(stderr, "plym-cli: cannot create %s\n", plym::TerminalText(request.outputRoot).c_str());
    return 1;
  }

  CConfig& config = Config();
  // The job reads the global config, so the flag is overridden only for this run. No return comes
  // between here and the restore at the end.
  const int savedOverwrite = config.OverwriteExisting;
  if (overwrite == 1) config.OverwriteExisting = 1;
  if (overwrite == 0) config.OverwriteExisting = 0;
  // The previous interface is restored after the summary. It receives the overwrite choice, so
  // without a flag the job can still ask.
  auto previousUi = plym::SetUserInterface(MakeCliJobUserInterface(overwrite));
  std::signal(SIGXFSZ, SIG_IGN);  // a full disk fails the write instead of killing the program
  g_interrupted = false;
  // The previous handlers are kept and put back after the summary.
  auto previousInt = std::signal(SIGINT, OnInterrupt);
  auto previousTerm = std::signal(SIGTERM, OnInterrupt);

  CConversionJob job(toWav ? CConversionJob::Mode::DecodeToWav : CConversionJob::Mode::Encode);
  // The tasks go into the list TrackTaskList() returns; they are not handed to the job object.
  BuildConversionTasks(files, request, TrackTaskList());
  // Without --jobs, the job keeps its own worker count.
  if (jobsGiven) job.SetWorkers(jobs);
  CliProgress progress;
  // Decides both whether progress is drawn and how long each wait lasts.
  const bool terminal = progress.OnTerminal();
  CConversionJob::Callbacks callbacks;
  // Clears the progress line first so the two outputs do not mix. An example line is "File 03:
  // failed   song.flac  (not converted)". A written file shows its output path; any other outcome
  // shows its source path.
  callbacks.fileFinished = [&](const ConversionOutcome& o) {
    progress.Clear();
    std::string reason = o.error;
    if (reason.empty() && o.result != 0) reason = g_interrupted ? "cancelled; the unfinished output was removed" : "not converted";
    std::printf("File %02d: %-8s %s%s%s\n", o.taskIndex + 1, ResultText(o.result),
                plym::TerminalText(o.result == 0 ? o.file : o.source).c_str(), reason.empty() ? "" : "  (",
                reason.empty() ? "" : (plym::TerminalText(reason) + ")").c_str());
    std::fflush(stdout);
    // A file whose existing output was kept by the overwrite answer is not reported as an error.
    if (o.result != 0 && !o.KeptExisting())
      CliError(plym::TerminalText(o.source) + ": " + ResultText(o.result) + ": " + plym::TerminalText(reason));
  };
  job.SetCallbacks(callbacks);
  job.Start();
  // Polls the job instead of blocking. Each pass waits at most 400 ms on a terminal or 800 ms
  // otherwise, then forwards an interrupt as a cancel request and redraws. The loop leaves only
  // when WaitForFinished reports done, so after a cancel it still waits for the running files to
  // stop.
  for (bool done = false; !done;) {
    done = job.WaitForFinished(std::chrono::milliseconds(terminal ? 400 : 800));
    if (g_interrupted) job.RequestCancel();
    if (!terminal) continue;
    job.Tick();
    ConversionDisplay d = job.Display();
    std::string names;
    // Builds, for example, "a.flac 40%, b.flac 12%".
    for (const auto& f : d.inFlight) names += (names.empty() ? "" : ", ") + f.name + " " + std::to_string(f.percent) + "%";
    char head[64];
    // For example "3/10 done  35%"; snprintf cuts the text to fit the 64 bytes.
    std::snprintf(head, sizeof head, "%d/%d done %3d%%", d.filesDone, d.filesTotal, d.percent);
    progress.Show(head, plym::TerminalText(names), std::string());
  }
  // The result of Close decides "Done" or "Cancelled" and the exit status.
  bool completed = job.Close();
  progress.Clear();

  int written = 0, kept = 0;
  for (const ConversionOutcome& o : job.Outcomes()) {
    written += o.result == 0 ? 1 : 0;
    kept += o.KeptExisting() ? 1 : 0;  // as the answer asked: not a failure
  }
  // Tasks with no outcome never started, for example after a cancel.
  int notStarted = job.TaskCount() - int(job.Outcomes().size());
  if (notStarted > 0) std::printf("%d file(s) not started\n", notStarted);
  // For example "Done: 8 of 10 file(s) converted (4 at once), 1 kept as they were".
  std::printf("%s: %d of %d file(s) converted (%d at once)", completed ? "Done" : "Cancelled", written,
              job.TaskCount(), job.Workers());
  if (kept > 0) std::printf(", %d kept as they were", kept);
  std::printf("\n");

  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  plym::SetUserInterface(previousUi);
  config.OverwriteExisting = savedOverwrite;
  if (!completed) return CliSignalExitStatus();
  // Skipped or failed files make the run fail: 10 tasks with 8 written and 1 kept give
  // kExitFailed.
  return written + kept == job.TaskCount() ? kExitOk : kExitFailed;
}

// Registers the command under the name "convert" when the program is loaded.
CliRegistration reg{"convert", "Convert sound files to another format or to WAV", RunConvert};

}  // namespace
