// "Detect read offset": the offset finder on a worker thread of its own for the CD Drive page and
// the auto-detection dialog. The loaded disc's table of contents is read, the finder runs, and the
// dialog shows its steps and then the offsets found; the chosen one goes into the page's fields
// (the page stores it in the drive's record with the rest of its values).
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "core/Sync.h"
#include "pipeline/ReadOffsetFinder.h"

class CDreloLibrary;

namespace plym::settings {

class CReadOffsetDetectModel {
 public:
  explicit CReadOffsetDetectModel(CDreloLibrary& library);
  ~CReadOffsetDetectModel();
  CReadOffsetDetectModel(const CReadOffsetDetectModel&) = delete;
  CReadOffsetDetectModel& operator=(const CReadOffsetDetectModel&) = delete;

  void Start();
  // Stops at the next step (without waiting).
  void Cancel();
  bool Finished() const { return m_finished.IsSet(); }
  bool WaitFinished(std::chrono::milliseconds timeout) { return m_finished.WaitFor(timeout); }

  // The step under way and its percentage.
  std::string Step(int* percent = nullptr) const;
  // After the end: what was found.
  ReadOffsetReport Report() const;
  // The text of a result list row.
  static std::string RowText(const ReadOffsetCandidate& candidate) { return CandidateText(candidate); }

 private:
  void Run();

  CDreloLibrary& m_lib;
  JobSignals m_cancel;  // before the finder exists
  CReadOffsetFinder* m_finder = nullptr;
  mutable std::mutex m_mutex;
  std::string m_step;
  int m_percent = 0;
  ReadOffsetReport m_report;
  plym::Event m_finished{true};
  std::thread m_worker;
};

}  // namespace plym::settings
