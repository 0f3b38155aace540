/*
 * Runs a lookup operation on its own thread, handing it the worker, for status and log, and a
 * cancel token. Status and pending log are guarded by separate mutexes. The listener is told of
 * changes from the thread that makes them, and the consumer collects the text with GetStatus and
 * TakePendingLog. AppendToLookupLog trims the shown log, and CMatchList gathers inexact matches
 * for the user to pick from.
 */
#include "metadata/LookupWorker.h"

#include "core/UserInterface.h"

CLookupWorker::CLookupWorker(Operation operation, Listener listener)
    : m_operation(std::move(operation)), m_listener(std::move(listener)) {}

// Cancels only a running operation, then blocks until the thread returns.
CLookupWorker::~CLookupWorker() {
  if (m_thread.joinable()) {
    if (!IsFinished()) m_cancel.Cancel();
    m_thread.join();
  }
}

// Must not be called while an earlier thread is still joinable: assigning to a joinable
// std::thread terminates the program.
void CLookupWorker::Start() {
  m_finished.Reset();
  m_thread = std::thread([this] {
    int result = m_operation(*this, m_cancel);
    // The result is stored before Finished is reported and before `m_finished` is set, so anyone
    // woken by either sees it.
    m_result = result;
    if (m_listener) m_listener(Notice::Finished, result);
    m_finished.Set();
  });
}

void CLookupWorker::SetStatus(const std::string& text) {
  {
    std::lock_guard lock(m_statusMutex);
    m_status = text;
  }
  if (m_listener) m_listener(Notice::StatusChanged, 0);
}

void CLookupWorker::AppendLog(const std::string& text) {
  {
    std::lock_guard lock(m_logMutex);
    m_pendingLog += text;
  }
  if (m_listener) m_listener(Notice::LogPending, 0);
}

std::string CLookupWorker::GetStatus() const {
  std::lock_guard lock(m_statusMutex);
  return m_status;
}

std::string CLookupWorker::TakePendingLog() {
  std::lock_guard lock(m_logMutex);
  std::string out;
  // Swapping hands over the text and leaves the pending log empty in one locked step.
  out.swap(m_pendingLog);
  return out;
}

void CLookupWorker::Cancel() {
  m_cancel.Cancel();
  if (m_listener) m_listener(Notice::CloseRequested, 0);
}

// Returns at once when the worker never started or has finished; otherwise it waits at most
// kGracePeriod.
bool CLookupWorker::WaitForClose() {
  if (!m_thread.joinable() || IsFinished()) return true;
  return m_finished.WaitFor(kGracePeriod);
}

std::string AppendToLookupLog(const std::string& shown, const std::string& added) {
  if (added.empty()) return shown;
  size_t lines = 1;
  for (size_t p = shown.find("\r\n"); p != std::string::npos; p = shown.find("\r\n", p + 2)) ++lines;
  size_t cut = 0;
  // Keeps the last 100 CRLF-separated lines before appending: a log with 150 separators has 151
  // lines, so the first 51 are dropped.
  if (lines >= 101) {
    for (size_t drop = lines - 100; drop > 0; --drop) {
      size_t p = shown.find("\r\n", cut);
      if (p == std::string::npos) break;
      cut = p + 2;
    }
  }
  return shown.substr(cut) + added;
}

// Splits at the first two spaces into the first word, the second word and the rest; a line with
// fewer than two spaces is ignored.
void CMatchList::AddLine(const std::string& line) {
  if (m_matches.size() >= kMaxMatches) return;
  size_t first = line.find(' ');
  if (first == std::string::npos) return;
  size_t second = line.find(' ', first + 1);
  if (second == std::string::npos) return;
  m_matches.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
}

int CMatchList::Choose() const {
  if (m_matches.empty()) return -1;
  std::vector<std::string> rows;
  for (const CddbMatch& m : m_matches) rows.push_back(m.category + "\t" + m.title + "\t" + m.discId);
  int choice = plym::UI().ChooseMatch("Found Inexact Match", rows);
  if (choice < 0) return -1;
  // A choice beyond the list falls back to the first match.
  return choice < int(rows.size()) ? choice : 0;
}
