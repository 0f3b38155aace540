// The job's progress dialog (dialog 3036): what the job does (Info1), the target file (Info2), the
// times (Info3), the percent bar, the jitter gauge with the error count, the peak level and Abort.
// Non-modal: the main window stays usable while the job's worker runs.
#pragma once
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

#include "pipeline/RipJob.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CopyDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 3036;
  static constexpr int kTickMs = 800;

  // Takes a job whose tasks are in the task list; `compressed` only words the caption.
  CopyDlg(std::unique_ptr<CRipJob> job, bool fromCD, QWidget* parent);
  ~CopyDlg() override;

  // Called on the GUI thread: after every track, and once when the dialog closes (completed =
  // not cancelled).
  std::function<void(const TrackOutcome&)> onTrackFinished;
  std::function<void(bool completed)> onClosed;

  void Start();
  // Abort: asks the job to stop after its current read; the dialog closes once the worker has
  // ended. The event loop keeps running meanwhile, so a question the worker is asking is still
  // answered and the worker never waits on a blocked window.
  void Cancel();
  // Abort and wait here for the worker (when the program closes: questions then get their
  // cautious answers without a window, see gui::SetClosing).
  void CancelAndWait();
  CRipJob& Job() { return *m_job; }
  // The texts and bars as the last tick showed them (for tests).
  QString Info1() const;
  int Percent() const;

 protected:
  // Escape and the title bar's close button abort a running job; once it has ended they close.
  void reject() override {
    if (m_finishing)
      QDialog::reject();
    else
      Cancel();
  }
  void closeEvent(QCloseEvent* event) override;

 private:
  void Tick();
  void Finish();

  std::unique_ptr<CRipJob> m_job;
  QTimer m_tick, m_watch;
  QLabel *m_info1, *m_info2, *m_info3, *m_peak, *m_jitterText;
  QProgressBar *m_bar1, *m_bar2;
  QPushButton* m_abort;
  bool m_finishing = false;
};
