// The frame every job's progress dialog shares: a tick that refreshes the texts, a watch that
// notices the end of the job, Abort, and closing. Non-modal, deleted on close; the dialog owns
// its job and ends it when it goes.
#pragma once
#include <QDialog>
#include <QTimer>

#include <functional>

class QPushButton;

class JobDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 800;

  // On the GUI thread, once, when the job has ended (completed = not cancelled).
  std::function<void(bool completed)> onClosed;

  // Abort: asks the job to stop; the dialog closes once the job's workers have ended. The event
  // loop keeps running meanwhile, so a question a worker is asking is still answered and no
  // worker ever waits on a blocked window.
  void Cancel();
  // Abort and wait here for the workers (when the program closes: questions then get their
  // cautious answers without a window, see gui::SetClosing).
  void CancelAndWait();

 protected:
  explicit JobDialog(QWidget* parent);
  // The derived dialog's destructor calls this: the job must end while the dialog still exists.
  void EndJob();
  // Starts the tick and the watch (after the job has started) and shows the first state.
  void StartWatching();
  // The Abort button, placed by the derived dialog's layout.
  QPushButton* AbortButton() const { return m_abort; }

  // What the frame needs of the job.
  virtual void Refresh() = 0;             // the job's tick, then the texts and bars
  virtual void RequestJobCancel() = 0;    // stop after the current operation, without waiting
  virtual bool JobHasFinished() = 0;      // the workers have ended
  virtual bool CloseJob() = 0;            // waits for the workers; true when completed

  // Escape and the title bar's close button abort a running job; once it has ended they close.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Finish();

  QTimer m_tick, m_watch;
  QPushButton* m_abort;
  bool m_finishing = false;
};
