#include "app/gui/dialogs/JobDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

#include "app/gui/widgets/Translate.h"

JobDialog::JobDialog(QWidget* parent) : QDialog(parent) {
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  m_abort = WithId(new QPushButton("Abort", this), 2);
  connect(m_abort, &QPushButton::clicked, this, &JobDialog::Cancel);
  connect(&m_tick, &QTimer::timeout, this, [this] { Refresh(); });
  connect(&m_watch, &QTimer::timeout, this, [this] {
    if (JobHasFinished()) Finish();
  });
}

void JobDialog::EndJob() {
  if (m_finishing) return;
  m_finishing = true;
  CloseJob();
}

void JobDialog::StartWatching() {
  m_tick.start(kTickMs);
  m_watch.start(50);
  Refresh();
}

void JobDialog::Cancel() {
  if (m_finishing) return;
  RequestJobCancel();
  m_abort->setEnabled(false);  // the watch closes the dialog when the workers have stopped
}

void JobDialog::CancelAndWait() {
  if (m_finishing) return;
  RequestJobCancel();
  Finish();
}

void JobDialog::Finish() {
  if (m_finishing) return;
  m_finishing = true;
  m_watch.stop();
  m_tick.stop();
  const bool completed = CloseJob();
  if (!completed) QApplication::beep();
  Refresh();
  if (onClosed) onClosed(completed);
  close();
}

void JobDialog::reject() {
  if (m_finishing)
    QDialog::reject();
  else
    Cancel();
}

void JobDialog::closeEvent(QCloseEvent* event) {
  if (!m_finishing) {
    event->ignore();
    Cancel();
    return;
  }
  QDialog::closeEvent(event);
}
