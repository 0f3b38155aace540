// The frame every job's progress dialog shares: a tick that refreshes the texts, a watch that
// notices the end of the job, Abort, and the end. Non-modal, deleted on close; the dialog owns its
// job and ends it when it goes.
//
// When a job ends by itself the dialog stays and says what happened (the headline, what went
// wrong, the folder of the files) with "Open Folder" and "Close"; the desktop is told too when
// the program's windows are not in front. Abort closes the dialog once the job has stopped.
#pragma once
#include <QDialog>
#include <QTimer>

#include <functional>

#include "models/JobResult.h"

class ElidedLabel;
class QLabel;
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

  // The job has ended (the dialog may still show its result).
  bool Finished() const { return m_finishing; }
  // What the ended job said (empty while it runs).
  QString ResultText() const;
  QPushButton* OpenFolderButton() const { return m_openFolder; }

 protected:
  explicit JobDialog(QWidget* parent);
  // The derived dialog's destructor calls this: the job must end while the dialog still exists.
  void EndJob();
  // Starts the tick and the watch (after the job has started) and shows the first state.
  void StartWatching();
  // The result lines (hidden while the job runs) and the row of Abort, Open Folder and Close, for
  // the derived dialog's layout.
  QWidget* ResultArea() const { return m_resultArea; }
  QWidget* ButtonRow() const { return m_buttonRow; }
  QPushButton* AbortButton() const { return m_abort; }
  // The whole job's share done (0..1) after the last refresh, for the task bar.
  virtual double JobFraction() const = 0;

  // What the frame needs of the job.
  virtual void Refresh() = 0;             // the job's tick, then the texts and bars
  virtual void RequestJobCancel() = 0;    // stop after the current operation, without waiting
  virtual bool JobHasFinished() = 0;      // the workers have ended
  virtual bool CloseJob() = 0;            // waits for the workers; true when completed
  virtual JobResult Result(bool completed) = 0;
  // Once the result shows: the lines of the last step (its file, bar and times) no longer apply.
  virtual void HideStepLines() {}

  // Escape and the title bar's close button abort a running job; once it has ended they close.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Finish(bool showResult);
  void ShowResult(const JobResult& result);

  QTimer m_tick, m_watch;
  QPushButton *m_abort, *m_openFolder, *m_close;
  QWidget *m_resultArea, *m_buttonRow;
  QLabel *m_headline, *m_details;
  ElidedLabel* m_folder;
  QString m_folderPath;
  bool m_finishing = false;
};
