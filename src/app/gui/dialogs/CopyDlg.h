// The job's progress dialog (dialog 3036): what the job does now ("Track 2 of 5 — reading"), the
// target file, the step's bar and times, the jitter gauge while reading a disc, the level while it
// applies, the whole job's bar and time left, and Abort; at the end what happened, with "Open
// Folder". The main window stays usable while the job's worker runs.
#pragma once
#include <functional>
#include <memory>

#include "app/gui/dialogs/JobDialog.h"
#include "pipeline/RipJob.h"

class ElidedLabel;
class QLabel;
class QProgressBar;
class QWidget;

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
  // What the job did (its headline, problems, verdict, log and folder).
  JobResult Result(bool completed) override;
  // The texts and bars as the last tick showed them (for tests).
  QString Info1() const;
  QString StepTimes() const;
  QString JobLine() const;
  int Percent() const;
  int JobPercent() const;
  bool LevelShown() const;

 private:
  void Refresh() override;
  void RequestJobCancel() override { m_job->RequestCancel(); }
  bool JobHasFinished() override { return m_job->WaitForFinished(std::chrono::milliseconds(0)); }
  bool CloseJob() override { return m_job->Close(); }
  double JobFraction() const override;
  void HideStepLines() override;

  std::unique_ptr<CRipJob> m_job;
  bool m_fromCD;
  QLabel *m_header, *m_stepTimes, *m_peak, *m_jitterText, *m_jobLine;
  ElidedLabel* m_file;
  QProgressBar *m_bar1, *m_bar2, *m_jobBar;
  QWidget* m_jitter;
};
