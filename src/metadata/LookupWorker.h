// The remote lookup worker: runs one CDDB operation (query, submission, batch run, site refresh) on
// its own thread while a front end shows its status line and log and offers Cancel.
//
// The status text and the pending log text live under their own locks; every change is announced
// through the listener (called on the worker thread: a GUI marshals it to its own thread). Cancel
// sets the flag and aborts the worker's connection, so a blocked read ends at once: no thread is
// ever killed, and the front end's 2-second wait is always enough.
#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Sync.h"
#include "metadata/TcpConnection.h"

// Where a CDDB operation reports its progress.
class ILookupProgress {
 public:
  virtual ~ILookupProgress() = default;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void AppendLog(const std::string& text) = 0;
};

class CLookupWorker : public ILookupProgress {
 public:
  enum class Notice { LogPending, StatusChanged, Finished, CloseRequested };
  // Returns non-zero on success.
  using Operation = std::function<int(ILookupProgress& progress, CCancelToken& cancel)>;
  using Listener = std::function<void(Notice notice, int result)>;

  // How long a front end waits for the worker after the finish notice or a close request.
  static constexpr std::chrono::milliseconds kGracePeriod{2000};

  explicit CLookupWorker(Operation operation, Listener listener = {});
  ~CLookupWorker();  // cancels a running operation and joins its thread
  CLookupWorker(const CLookupWorker&) = delete;
  CLookupWorker& operator=(const CLookupWorker&) = delete;

  void Start();
  void SetStatus(const std::string& text) override;
  void AppendLog(const std::string& text) override;

  std::string GetStatus() const;
  // Takes the pending log text and clears it.
  std::string TakePendingLog();

  bool IsFinished() const { return m_finished.IsSet(); }
  bool WaitFinished(std::chrono::milliseconds timeout) { return m_finished.WaitFor(timeout); }
  int Result() const { return m_result; }

  // Cancel button: sets the cancel flag, aborts the connection, announces CloseRequested.
  void Cancel();
  bool IsCancelled() const { return m_cancel.IsCancelled(); }
  // Close request: waits up to the grace period for a running worker; true when it has ended.
  bool WaitForClose();

 private:
  Operation m_operation;
  Listener m_listener;
  CCancelToken m_cancel;
  plym::Event m_finished{true};
  std::atomic<int> m_result{0};
  std::thread m_thread;
  mutable std::mutex m_statusMutex, m_logMutex;
  std::string m_status, m_pendingLog;
};

// The log shown by a lookup dialog after `added` arrives: when `shown` already has 101 lines or
// more, its first (lines - 100) lines (each through its CR LF) are dropped first.
std::string AppendToLookupLog(const std::string& shown, const std::string& added);

// One candidate of a CDDB match list.
struct CddbMatch {
  std::string category, discId, title;
};

// The matches offered after a 210 or 211 reply, at most 25.
class CMatchList {
 public:
  static constexpr size_t kMaxMatches = 25;
  // "category discid title": lines without two blanks (like the final ".") are not kept.
  void AddLine(const std::string& line);
  const std::vector<CddbMatch>& Matches() const { return m_matches; }
  // Asks the user through the user interface: the chosen index (the first row when the answer is
  // out of range), or -1 for cancel.
  int Choose() const;

 private:
  std::vector<CddbMatch> m_matches;
};
