/*
 * Builds the shared frame of a job's progress dialog and drives its end. StartWatching starts two
 * timers: the tick refreshes the derived dialog's texts and the task bar, and the watch polls
 * JobHasFinished every 50 ms and then calls Finish(true). Finish, EndJob, Cancel and CancelAndWait
 * all test m_finishing first, so the job is closed once and the end runs once, whichever path gets
 * there first. Abort only asks the job to stop and disables itself; Finish reads that disabled
 * button as "aborted" and closes instead of showing the result.
 */
#include "app/gui/dialogs/JobDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/gui/widgets/DesktopIntegration.h"
#include "app/gui/widgets/ElidedLabel.h"
#include "app/gui/widgets/Translate.h"

JobDialog::JobDialog(QWidget* parent) : QDialog(parent) {
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  // Abort is the only button shown while the job runs; Open Folder and Close are made visible only
  // by ShowResult.
  m_abort = WithId(new QPushButton("Abort", this), 2);
  m_openFolder = new QPushButton("Open &Folder", this);
  m_close = new QPushButton("&Close", this);
  m_openFolder->hide();
  m_close->hide();
  m_buttonRow = new QWidget(this);
  auto* buttons = new QHBoxLayout(m_buttonRow);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch();
  buttons->addWidget(m_openFolder);
  buttons->addWidget(m_close);
  buttons->addWidget(m_abort);

  m_resultArea = new QWidget(this);
  m_headline = new QLabel;
  QFont bold = m_headline->font();
  bold.setBold(true);
  m_headline->setFont(bold);
  m_details = new QLabel;
  m_details->setTextFormat(Qt::PlainText);
  m_details->setWordWrap(true);
  m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_folder = new ElidedLabel;
  auto* result = new QVBoxLayout(m_resultArea);
  result->setContentsMargins(0, 6, 0, 0);
  result->addWidget(m_headline);
  result->addWidget(m_details);
  result->addWidget(m_folder);
  // The result lines stay hidden until ShowResult fills them.
  m_resultArea->hide();

  connect(m_abort, &QPushButton::clicked, this, &JobDialog::Cancel);
  connect(m_close, &QPushButton::clicked, this, &QDialog::close);
  connect(m_openFolder, &QPushButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_folderPath)); });
  connect(&m_tick, &QTimer::timeout, this, [this] {
    Refresh();
    gui::ShowTaskbarProgress(JobFraction());
  });
  // The watch only polls; all the ending work happens in Finish, which stops both timers before it
  // closes the job.
  connect(&m_watch, &QTimer::timeout, this, [this] {
    if (JobHasFinished()) Finish(true);
  });
}

void JobDialog::EndJob() {
  // After Finish has closed the job this returns at once, so the derived destructor does not close
  // it a second time.
  if (m_finishing) return;
  m_finishing = true;
  CloseJob();
  gui::HideTaskbarProgress();
}

void JobDialog::StartWatching() {
  m_tick.start(kTickMs);
  m_watch.start(50);
  Refresh();
  gui::ShowTaskbarProgress(JobFraction());
}

void JobDialog::Cancel() {
  if (m_finishing) return;
  RequestJobCancel();
  m_abort->setEnabled(false);  // the watch closes the dialog when the workers have stopped
}

void JobDialog::CancelAndWait() {
  if (m_finishing) return;
  RequestJobCancel();
  // Finish(false) waits in CloseJob for the workers and then closes the dialog without showing a
  // result.
  Finish(false);
}

void JobDialog::Finish(bool showResult) {
  if (m_finishing) return;
  m_finishing = true;
  m_watch.stop();
  m_tick.stop();
  const bool aborted = !m_abort->isEnabled();  // the user pressed Abort
  const bool completed = CloseJob();
  gui::HideTaskbarProgress();
  // A job that did not complete ends with a beep.
  if (!completed) QApplication::beep();
  // One last Refresh, so the texts and bars show the job's final state.
  Refresh();
  const JobResult result = Result(completed);
  if (onClosed) onClosed(completed);
  // After Abort or CancelAndWait the dialog just closes; onClosed has already been called either
  // way.
  if (!showResult || aborted) {
    close();
    return;
  }
  ShowResult(result);
  // Nobody may be looking: the desktop says it (nothing happens without a notification service).
  if (!QApplication::activeWindow())
    gui::NotifyDesktop(windowTitle(), Q(result.headline), result.problems);
}

void JobDialog::ShowResult(const JobResult& result) {
  m_headline->setText(Q(result.headline));
  QStringList details;
  for (const std::string& d : result.details) details << Q(d);
  m_details->setText(details.join('\n'));
  m_details->setVisible(!details.isEmpty());
  m_folderPath = Q(result.folder);
  m_folder->setText(result.folder.empty() ? QString() : "Saved in " + m_folderPath);
  m_folder->setVisible(!result.folder.empty());
  m_resultArea->show();
  m_abort->hide();
  m_openFolder->setVisible(!result.folder.empty());
  m_close->show();
  m_close->setDefault(true);
  m_close->setFocus();
  HideStepLines();
  adjustSize();
}

QString JobDialog::ResultText() const {
  // While the job runs the result area is hidden and no headline has been set, so the text is
  // empty.
  if (!m_resultArea->isVisible() && m_headline->text().isEmpty()) return {};
  QString text = m_headline->text();
  if (!m_details->text().isEmpty()) text += "\n" + m_details->text();
  // The folder line is taken from m_folder, so it carries the "Saved in" prefix.
  if (!m_folderPath.isEmpty()) text += "\n" + m_folder->text();
  return text;
}

void JobDialog::reject() {
  // While the job runs, Escape acts as Abort and the dialog stays open until the watch sees the
  // workers stop.
  if (m_finishing)
    QDialog::reject();
  else
    Cancel();
}

void JobDialog::closeEvent(QCloseEvent* event) {
  if (!m_finishing) {
    // Ignoring the event keeps the dialog, and the job it owns, alive until Finish sets
    // m_finishing and closes it.
    event->ignore();
    Cancel();
    return;
  }
  QDialog::closeEvent(event);
}
