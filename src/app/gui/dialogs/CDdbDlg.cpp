/*
 * Runs one lookup operation behind a dialog. The CLookupWorker's notices arrive on its own thread
 * and are posted to the GUI thread, where OnNotice updates the log and status. The worker starts
 * on the first show, so exec's event loop is already running when work begins. Finished either
 * accepts with the result or leaves the dialog open with OK enabled. Cancel cancels and joins the
 * worker before the dialog closes. RunLookupDialog makes all of this callable from any thread.
 */
#include "app/gui/dialogs/CDdbDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/gui/QtUserInterface.h"
#include "app/gui/widgets/Translate.h"
#include "core/Language.h"
#include "metadata/cddb.h"

CDdbDlg::CDdbDlg(CLookupWorker::Operation operation, QWidget* parent, LookupService service)
    : QDialog(parent), m_service(service) {
  setWindowTitle("Looking up the album online");
  m_status = new QLabel;  // the worker's text
  m_status->setMinimumWidth(420);
  m_status->setWordWrap(true);
  m_log = WithId(new QPlainTextEdit, 1014);
  m_log->setReadOnly(true);
  m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_category = WithId(new QComboBox, 1367);
  for (const char* c : kCddbCategories) m_category->addItem(c);
  auto* resubmit = WithId(new QPushButton("Resubmit"), 1188);
  resubmit->setEnabled(false);
  m_ok = WithId(new QPushButton("OK"), 1);
  // Stays disabled until a failed Finished enables it; a success closes the dialog by itself.
  m_ok->setEnabled(false);
  m_cancel = WithId(new QPushButton("Cancel"), 2);

  auto* grid = new QGridLayout;
  grid->addWidget(WithId(new QLabel("Current Action"), 1400), 0, 0);
  grid->addWidget(m_status, 0, 1, 1, 3);
  grid->addWidget(WithId(new QLabel("Message"), 1401), 1, 0, Qt::AlignTop);
  grid->addWidget(m_log, 1, 1, 1, 3);
  auto* categoryLabel = WithId(new QLabel("freedb category"), 1402);
  grid->addWidget(categoryLabel, 2, 0);
  grid->addWidget(m_category, 2, 1);
  grid->addWidget(resubmit, 2, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);
  auto* credits = WithId(new QLabel("Credits: freedb"), 1403);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(credits);
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(buttons);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  // Goes to the overridden reject, so the worker is cancelled and joined before the dialog closes;
  // Escape reaches the same reject.
  connect(m_cancel, &QPushButton::clicked, this, &CDdbDlg::reject);
  resize(600, 400);
  // Called after every control exists and before the MusicBrainz rewording, so the Str texts set
  // below are the ones that remain.
  TranslateDialog(this, kDialogId);
  if (m_service == LookupService::MusicBrainz) {
    // No CDDB category here; the title and credits name the service that is asked.
    m_category->hide();
    resubmit->hide();
    categoryLabel->hide();
    setWindowTitle(Str(3700));
    credits->setText(Str(3701));
  }

  // The worker's callback runs on the worker thread; the QPointer lets a notice that was posted
  // after the dialog was destroyed be dropped instead of touching a dead object.
  QPointer<CDdbDlg> self(this);
  m_worker = std::make_unique<CLookupWorker>(std::move(operation), [self](CLookupWorker::Notice notice, int result) {
    gui::PostToGuiThread([self, notice, result] {
      if (self) self->OnNotice(notice, result);
    });
  });
}

CDdbDlg::~CDdbDlg() = default;  // the worker's destructor cancels and joins it

void CDdbDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The flag keeps the worker from starting twice if the dialog is shown again.
  if (!m_started) {
    m_started = true;
    m_worker->Start();
  }
}

void CDdbDlg::OnNotice(CLookupWorker::Notice notice, int result) {
  switch (notice) {
    case CLookupWorker::Notice::LogPending: {
      const std::string added = m_worker->TakePendingLog();
      // TakePendingLog empties the pending text; an empty take leaves the widget alone.
      if (added.empty()) return;
      // m_logText keeps the carriage returns for AppendToLookupLog; only the shown copy has them
      // removed. The whole text is set again each time, then scrolled to the end.
      m_logText = Q(AppendToLookupLog(S(m_logText), added));
      QString shown = m_logText;
      shown.remove('\r');
      m_log->setPlainText(shown);
      m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
      break;
    }
    case CLookupWorker::Notice::StatusChanged:
      m_status->setText(Q(m_worker->GetStatus()).remove('\r').trimmed());
      break;
    case CLookupWorker::Notice::Finished:
      // Guards against a second Finished, or one that arrives after reject already set the result
      // to 0.
      if (m_done) return;
      m_done = true;
      // Waits for the worker to close, then drains any log text it left through the LogPending
      // branch before the result is judged.
      m_worker->WaitForClose();
      OnNotice(CLookupWorker::Notice::LogPending, 0);
      m_result = result;
      if (result) {
        accept();
      } else {
        // MusicBrainz operations leave the reason of a failure as their last status.
        if (m_service == LookupService::Cddb || m_status->text().isEmpty()) m_status->setText(Str(3131).trimmed());
        m_ok->setEnabled(true);
        m_ok->setDefault(true);
      }
      break;
    case CLookupWorker::Notice::CloseRequested:
      break;
  }
}

void CDdbDlg::reject() {
  if (!m_done) {
    m_done = true;
    m_result = 0;
    // WaitForClose blocks the GUI thread, so the wait cursor shows that the program is busy;
    // m_done makes any Finished notice still queued return at once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_worker->Cancel();
    m_worker->WaitForClose();
    QApplication::restoreOverrideCursor();
  }
  QDialog::reject();
}

QString CDdbDlg::LogText() const { return m_log->toPlainText(); }
QString CDdbDlg::StatusText() const { return m_status->text(); }

int RunLookupDialog(const CLookupWorker::Operation& operation, LookupService service) {
  // When the program is closing, the fallback 0 means "no result" and no dialog is shown. The
  // parent is whichever window is active when the dialog runs, and exec keeps the call modal until
  // the dialog closes.
  return gui::RunOnGuiThread<int>(
      [operation, service] {
        CDdbDlg dlg(operation, QApplication::activeWindow(), service);
        dlg.exec();
        return dlg.Result();
      },
      0);
}
