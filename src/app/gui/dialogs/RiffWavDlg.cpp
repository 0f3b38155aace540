/*
 * Runs the RIFF-WAV add or strip command over a list of files, one file per timer tick, with a
 * progress bar. Start begins the ticks; each Step handles the next file, counts the failures and
 * accepts the dialog after the last file. done() runs its closing work once, however the dialog
 * ends: it stops the timer, beeps twice and calls onClosed.
 */
#include "app/gui/dialogs/RiffWavDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"
#include "pipeline/RiffWav.h"

RiffWavDlg::RiffWavDlg(bool add, std::vector<std::string> files, bool deleteOriginal, QWidget* parent)
    : QDialog(parent), m_add(add), m_files(std::move(files)), m_deleteOriginal(deleteOriginal) {
  setWindowTitle(add ? "Convert MP3 to RIFF-WAV" : "Strip RIFF-WAV header from MPEG file(s)");
  setAttribute(Qt::WA_DeleteOnClose);
  m_file = new QLabel(QString("%1 file(s)").arg(m_files.size()));
  m_file->setTextFormat(Qt::PlainText);
  m_file->setMinimumWidth(460);
  m_bar = new QProgressBar;
  // The bar's maximum is the file count and its value the number of files started, so "%v / %m"
  // reads e.g. "3 / 10".
  m_bar->setRange(0, int(m_files.size()));
  m_bar->setValue(0);
  m_bar->setFormat("%v / %m");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_file);
  layout->addWidget(m_bar);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(&m_timer, &QTimer::timeout, this, &RiffWavDlg::Step);
  TranslateDialog(this, add ? kAddDialogId : kStripDialogId);
}

void RiffWavDlg::Step() {
  // Once every file has been handled the dialog accepts itself.
  if (m_next >= int(m_files.size())) {
    accept();
    return;
  }
  const std::string& path = m_files[size_t(m_next++)];
  m_bar->setValue(m_next);
  m_file->setText(Q(path));
  // The service shows why a file fails (not MPEG, no data, unreadable) and goes on with the next.
  std::string written;
  m_timer.stop();  // no second tick while a message box of this file is open
  if (RiffWavCommandFile(m_add, path, m_deleteOriginal, &written) != 0) ++m_failed;
  // After Cancel, done() has set m_closed, so the timer is not restarted and no further file is
  // handled.
  if (!m_closed) m_timer.start(100);
}

void RiffWavDlg::done(int result) {
  if (!m_closed) {
    m_closed = true;
    m_timer.stop();
    QApplication::beep();
    QApplication::beep();
    if (onClosed) onClosed();
  }
  // The flag makes a second done() skip the beeps and onClosed, but the base class still closes
  // the dialog.
  QDialog::done(result);
}
