/*
 * Runs one CDDB operation on a CLookupWorker while the calling thread waits. The worker's status
 * and log go to stderr under one mutex, and Ctrl-C or SIGTERM cancels the worker.
 * TerminalUserInterface answers the worker's messages and questions. Yes/no answers and match
 * numbers are read from stdin by polling, so an interrupt also ends a prompt, and --choose can
 * supply the match instead. CliStartMetadataCommand installs that interface. File-wide flags are
 * cleared at the start of each run and feed CliLookupRun, whose ExitStatus maps them to an exit
 * code.
 */
#include "app/cli/CliLookup.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "app/cli/CancelOnSignal.h"
#include "app/cli/CliOutput.h"
#include "core/Language.h"
#include "core/TableChoice.h"
#include "core/TextClean.h"
#include "core/UserInterface.h"
#include "disc/CDInfo.h"
#include "disc/GenreTable.h"
#include "metadata/AlbumServices.h"

namespace {

// Set by the signal callback and read by the prompt loop on the worker thread, so these flags are
// atomic.
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_timedOut{false};  // a server stayed silent past the time-out
// Set by CliTellHowToSetEmail so that CliRunLookup leaves out its generic failure text.
std::atomic<bool> g_emailExplained{false};  // the missing e-mail address was explained

// One line typed on the terminal. The prompt runs on the lookup's worker while Ctrl-C is caught,
// so stdin is polled together with the interrupt flag: false on Ctrl-C, end of input or a line
// longer than any answer.
bool ReadTerminalLine(std::string& line) {
  line.clear();
  for (;;) {
    // Checked on each pass, so Ctrl-C ends a wait within the 100 ms poll time-out.
    if (g_interrupted) return false;
    pollfd p{0, POLLIN, 0};
    int n = poll(&p, 1, 100);
    // A signal that interrupts poll is retried; any other poll error ends the read as failed.
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    char c;
    ssize_t got = read(0, &c, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // At end of input a partial line still counts as the answer; with nothing typed, there is no
    // answer.
    if (got <= 0) return !line.empty();
    if (c == '\n') return true;
    if (c != '\r') line += c;
    if (line.size() > 256) return false;
  }
}

// The log speaks CR LF and carries what servers sent; the terminal gets LF and no control codes.
void PrintLog(const std::string& text) {
  std::string out = plym::TerminalText(text);
  std::fputs(out.c_str(), stderr);
  // Each log chunk ends its own line on the terminal.
  if (!out.empty() && out.back() != '\n') std::fputc('\n', stderr);
}

class TerminalUserInterface : public plym::IUserInterface {
 public:
  explicit TerminalUserInterface(int choose) : m_choose(choose) {}
  void ShowMessage(const std::string& text, plym::MessageKind kind) override {
    // A message equal to language string 3101 sets g_timedOut, which CliRunLookup reports as
    // unreachable.
    if (text == GetString(3101)) g_timedOut = true;
    if (kind == plym::MessageKind::Info)
      CliInfo(plym::TerminalText(plym::WithoutSeverityWord(text)));
    else
      CliError(plym::TerminalText(plym::WithoutSeverityWord(text)));
  }
  bool AskYesNo(const std::string& text) override {
    std::fprintf(stderr, "%s [y/N] ", plym::TerminalText(text).c_str());
    std::string answer;
    // With no terminal on stdin nothing is read and the answer is no; only text that starts with y
    // or Y counts as yes.
    return isatty(0) && ReadTerminalLine(answer) && !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
  }
  plym::OverwriteAnswer AskOverwrite(const std::string&) override { return plym::OverwriteAnswer::No; }
  int AskEmailAddress() override {
    CliTellHowToSetEmail();
    // Prints the command that sets the address and reports it as explained, which also sets
    // g_emailExplained.
    return kEmailExplained;
  }
  // Has no override; it is reached through the table chooser installed by CliStartMetadataCommand.
  int ChooseFromTable(const std::string& title, const std::vector<std::string>& columns,
                      const std::vector<std::string>& rows) {
    std::string header;
    for (const std::string& c : columns) header += (header.empty() ? "" : " | ") + c;
    std::vector<std::string> lines;
    for (std::string row : rows) {
      // Each tab becomes " | "; the search resumes three characters on, past the separator just
      // inserted.
      for (size_t p = row.find('\t'); p != std::string::npos; p = row.find('\t', p + 3)) row.replace(p, 1, " | ");
      lines.push_back(row);
    }
    return Choose(title, header, lines);
  }
  int ChooseMatch(const std::string& title, const std::vector<std::string>& choices) override {
    return Choose(title, "", choices);
  }

 private:
  // Returns a 0-based index, or -1 to cancel.
  int Choose(const std::string& title, const std::string& header, const std::vector<std::string>& choices) {
    std::fprintf(stderr, "%s:\n", title.c_str());
    if (!header.empty()) std::fprintf(stderr, "     %s\n", plym::TerminalText(header).c_str());
    for (size_t i = 0; i < choices.size(); ++i) {
      std::string row = plym::CleanText(plym::TerminalText(choices[i]));
      for (char& c : row)
        if (c == '\t') c = ' ';
      std::fprintf(stderr, "  %zu) %s\n", i + 1, row.c_str());
    }
    // --choose takes precedence over the terminal: with 2 choices, --choose 2 gives index 1, and
    // --choose 3 gives -1, which cancels.
    if (m_choose > 0) return m_choose - 1 < int(choices.size()) ? m_choose - 1 : -1;
    if (!isatty(0)) {
      std::fprintf(stderr, "several matches: choose one with --choose N\n");
      return -1;
    }
    std::fprintf(stderr, "Choose 1-%zu (empty to cancel): ", choices.size());
    std::string answer;
    if (!ReadTerminalLine(answer) || answer.empty()) {
      std::fputc('\n', stderr);
      return -1;
    }
    // atoi gives 0 for text that is not a number, which falls outside 1..N and cancels.
    int n = std::atoi(answer.c_str());
    return n >= 1 && n <= int(choices.size()) ? n - 1 : -1;
  }

  int m_choose;
};

}  // namespace

void CliTellHowToSetEmail() {
  g_emailExplained = true;
  CliError("a remote CDDB server needs your e-mail address (it goes with every request), and the settings\n"
           "have none. Set it once with:\n  " +
           CliSelfCommand() + " config set General CDDDEmailAddress you@example.org");
}

int CliLookupRun::ExitStatus() const {
  // A result outranks an interrupt, and an interrupt outranks unreachable.
  if (result) return kExitOk;
  if (interrupted) return CliSignalExitStatus();
  return unreachable ? kExitUnreachable : kExitFailed;
}

int CliRunLookup(const CLookupWorker::Operation& operation, CliLookupRun* run) {
  std::mutex printMutex;
  // self stays null until the worker exists and is reset once it finishes, so notices outside that
  // span are dropped.
  CLookupWorker* self = nullptr;
  bool connectFailed = false;
  const std::string connectFailure = GetString(3118);
  auto log = [&](const std::string& text) {
    // Written from the worker thread under printMutex and read only after the worker has finished.
    if (text.find(connectFailure) != std::string::npos) connectFailed = true;
    if (!CliQuiet()) PrintLog(text);
  };
  CLookupWorker worker(operation, [&](CLookupWorker::Notice notice, int) {
    // Notices arrive on the worker thread; the mutex keeps them from interleaving with the final
    // log drain.
    std::lock_guard lock(printMutex);
    if (!self) return;
    if (notice == CLookupWorker::Notice::StatusChanged) CliInfo(plym::TerminalText(self->GetStatus()));
    if (notice == CLookupWorker::Notice::LogPending) log(self->TakePendingLog());
  });
  {
    std::lock_guard lock(printMutex);
    self = &worker;
  }
  g_interrupted = false;
  g_timedOut = false;
  g_emailExplained = false;
  {
    // Ctrl-C (or SIGTERM) cancels the lookup the moment it arrives, also at the match prompt.
    CCancelOnSignal onSignal([&worker] {
      g_interrupted = true;
      worker.Cancel();
    });
    worker.Start();
    // Waits in one-second steps until the worker ends; the signal callback is installed only
    // within this block.
    while (!worker.WaitFinished(std::chrono::seconds(1))) {
    }
  }
  {
    std::lock_guard lock(printMutex);
    // Prints whatever log is left after the last notice, then clears self so later notices are
    // ignored.
    log(worker.TakePendingLog());
    self = nullptr;
  }
  if (!worker.Result()) {
    if (g_interrupted)
      CliError("interrupted");
    else if (!g_emailExplained)
      PrintLog(GetString(3131));
  }
  if (run) {
    run->result = worker.Result();
    run->interrupted = g_interrupted;
    // A connection failure seen in the log, or a time-out message, makes the run unreachable.
    run->unreachable = connectFailed || g_timedOut;
  }
  return worker.Result();
}

void CliStartMetadataCommand(int choose) {
  // The genre table was loaded by the start-up.
  auto ui = std::make_shared<TerminalUserInterface>(choose);
  plym::SetUserInterface(ui);
  // The lambda holds its own shared_ptr, which keeps the interface alive for the chooser.
  plym::SetTableChooser([ui](const std::string& title, const std::vector<std::string>& columns,
                             const std::vector<std::string>& rows) { return ui->ChooseFromTable(title, columns, rows); });
}

bool CliTakeChoose(CliContext& ctx, int& choose) {
  choose = 0;
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    if (ctx.args[i] != "--choose") continue;
    // Only the first --choose is taken, and its number must be at least 1.
    if (i + 1 >= ctx.args.size() || std::atoi(ctx.args[i + 1].c_str()) < 1) {
      CliUsageError("--choose needs a match number (1, 2, ...)");
      return false;
    }
    choose = std::atoi(ctx.args[i + 1].c_str());
    // Removes both the option and its number, so the command sees only its other arguments.
    ctx.args.erase(ctx.args.begin() + long(i), ctx.args.begin() + long(i) + 2);
    return true;
  }
  return true;
}

void CliPrintAlbum(CDInfo& info) {
  const auto out = [](const std::string& text) { return plym::TerminalText(text); };
  std::printf("CDDB disc ID: %08x\n", info.GetDiscID());
  std::printf("Artist: %s\n", out(info.GetArtist()).c_str());
  std::printf("Title: %s\n", out(info.GetTitle()).c_str());
  std::printf("Year: %s\n", out(info.GetYear()).c_str());
  std::printf("Genre: %s\n", out(info.GetGenre()).c_str());
  std::printf("Category: %s\n", out(info.GetCDDBCat()).c_str());
  const CAlbumRelease& release = info.GetRelease();
  // Release lines appear only when a release ID is known; the cover line does not depend on one.
  if (!release.releaseId.empty()) {
    std::printf("MusicBrainz release: %s\n", out(release.releaseId).c_str());
    if (!release.date.empty()) std::printf("Date: %s\n", out(release.date).c_str());
    if (release.discTotal > 0) std::printf("Disc: %d of %d\n", release.discNumber, release.discTotal);
  }
  if (!release.coverFile.empty()) std::printf("Cover: %s\n", out(release.coverFile).c_str());
  for (int i = 0; i < info.GetNumTracks(); ++i) {
    const std::string artist = info.GetTrackRelease(i).artist;
    const std::string name = artist.empty() ? info.GetTrackName(i) : artist + " - " + info.GetTrackName(i);
    // Names use 0-based indexes and durations 1-based ones, so GetTrackDuration gets i + 1 for the
    // same track.
    std::printf("%02d  %s  %s\n", i + 1, info.GetTrackDuration(i + 1).c_str(), out(name).c_str());
  }
}
