/*
 * Runs the read-offset finder on a worker thread. Start launches Run, Step and Report read
 * progress and results under the mutex, and Cancel raises the early abort signal and also aborts
 * the finder while one exists. Run always stores a report, even on cancel or when there is no
 * disc, and then sets m_finished.
 */
#include "models/settings/ReadOffsetDetect.h"

#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "models/settings/AutoDetect.h"

namespace plym::settings {

CReadOffsetDetectModel::CReadOffsetDetectModel(CDreloLibrary& library) : m_lib(library) {}

CReadOffsetDetectModel::~CReadOffsetDetectModel() {
  // Cancelling before the join makes a running finder stop at its next step, so the destructor
  // does not wait for the whole run.
  Cancel();
  if (m_worker.joinable()) m_worker.join();
}

void CReadOffsetDetectModel::Start() {
  // The thread is joined only in the destructor, so after the first call m_worker stays joinable
  // and any later Start returns at once.
  if (m_worker.joinable()) return;
  m_finished.Reset();
  m_step = "Reading the disc's table of contents";
  m_worker = std::thread([this] { Run(); });
}

void CReadOffsetDetectModel::Cancel() {
  std::lock_guard lock(m_mutex);
  m_cancel.Abort();
  if (m_finder) m_finder->Signals().Abort();
}

std::string CReadOffsetDetectModel::Step(int* percent) const {
  std::lock_guard lock(m_mutex);
  if (percent) *percent = m_percent;
  return m_step;
}

ReadOffsetReport CReadOffsetDetectModel::Report() const {
  std::lock_guard lock(m_mutex);
  return m_report;
}

void CReadOffsetDetectModel::Run() {
  DriveProbeScope probing;
  ReadOffsetReport report;
  CDInfo disc;
  if (m_cancel.abort) {
    report.status = ReadOffsetReport::Cancelled;
    report.message = "cancelled";
  } else if (disc.ReadToc(m_lib) != DR_OK || disc.GetNumTracks() <= 0) {
    report.message = "there is no readable audio CD in the drive";
    if (const std::string why = m_lib.LastError(); !why.empty()) report.message += " (" + why + ")";
  } else {
    disc.CalculateDiscID();
    CReadOffsetFinder finder(m_lib, disc);
    {
      // Checking m_cancel again under the lock catches a Cancel that came after the first check
      // but before m_finder was set.
      std::lock_guard lock(m_mutex);
      m_finder = &finder;
      if (m_cancel.abort) finder.Signals().Abort();
    }
    report = finder.Run([this](const std::string& step, int percent) {
      std::lock_guard lock(m_mutex);
      m_step = step;
      m_percent = percent;
    });
    // m_finder is cleared before the finder on the stack is destroyed, so Cancel never reaches a
    // destroyed finder.
    std::lock_guard lock(m_mutex);
    m_finder = nullptr;
  }
  {
    std::lock_guard lock(m_mutex);
    m_report = report;
    m_step.clear();
    m_percent = 100;
  }
  m_finished.Set();
}

}  // namespace plym::settings
