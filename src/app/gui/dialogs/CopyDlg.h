// The job's progress dialog (dialog 3036): what the job does (Info1), the target file (Info2), the
// times (Info3), the percent bar, the jitter gauge with the error count, the peak level and Abort.
// The main window stays usable while the job's worker runs.
#pragma once
#include <functional>
#include <memory>

#include "app/gui/dialogs/JobDialog.h"
#include "pipeline/RipJob.h"

class QLabel;
class QProgressBar;

class CopyDlg : public JobDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 3036;

  // Takes a job whose tasks are in the task list; `fromCD` words the caption and shows the jitter
  // gauge.
  CopyDlg(std::unique_ptr<CRipJob> job, bool fromCD, QWidget* parent);
  ~CopyDlg() override;

  // Called on the GUI thread after every track.
  std::function<void(const TrackOutcome&)> onTrackFinished;

  void Start();
  CRipJob& Job() { return *m_job; }
  // The texts and bars as the last tick showed them (for tests).
  QString Info1() const;
  int Percent() const;

 private:
  void Refresh() override;
  void RequestJobCancel() override { m_job->RequestCancel(); }
  bool JobHasFinished() override { return m_job->WaitForFinished(std::chrono::milliseconds(0)); }
  bool CloseJob() override { return m_job->Close(); }

  std::unique_ptr<CRipJob> m_job;
  QLabel *m_info1, *m_info2, *m_info3, *m_peak, *m_jitterText;
  QProgressBar *m_bar1, *m_bar2;
};
