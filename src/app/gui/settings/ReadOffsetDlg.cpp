/*
 * Wraps CReadOffsetDetectModel in a dialog. Showing the dialog starts the detection once, and a
 * 100 ms timer polls the model's step and percent into the label and the progress bar. When the
 * model has finished, Poll fills the list from the report, one row per candidate, with the row's
 * offset kept at the same index in m_offsets. "Use Offset" is enabled only for a Found report.
 * accept hands back the offset of the current row; reject cancels the model.
 */
#include "app/gui/settings/ReadOffsetDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"
#include "models/settings/ReadOffsetDetect.h"

using plym::settings::CReadOffsetDetectModel;

ReadOffsetDlg::ReadOffsetDlg(CDreloLibrary& library, QWidget* parent)
    : QDialog(parent), m_model(std::make_unique<CReadOffsetDetectModel>(library)) {
  setWindowTitle("Detect Read Offset");
  auto* intro = WithId(new QLabel("The first tracks of the audio CD in the drive are read once and compared with the "
                                  "AccurateRip database at every offset within five sectors. The disc must be one "
                                  "the database knows, as most commercial CDs are."),
                       1001);
  intro->setWordWrap(true);
  m_step = WithId(new QLabel, 1002);
  m_progress = WithId(new QProgressBar, 1003);
  m_progress->setRange(0, 100);
  m_list = WithId(new QListWidget, 1004);
  m_list->setMinimumSize(480, 120);
  m_result = WithId(new QLabel, 1005);
  m_result->setWordWrap(true);
  auto* buttons = new QDialogButtonBox;
  m_ok = WithId(buttons->addButton("Use Offset", QDialogButtonBox::AcceptRole), 1);
  WithId(buttons->addButton(QDialogButtonBox::Cancel), 2);
  m_ok->setEnabled(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &ReadOffsetDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ReadOffsetDlg::reject);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &ReadOffsetDlg::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(m_step);
  layout->addWidget(m_progress);
  layout->addWidget(m_list);
  layout->addWidget(m_result);
  layout->addWidget(buttons);
  TranslateDialog(this, kDialogId);
  m_timer = new QTimer(this);
  m_timer->setInterval(100);
  connect(m_timer, &QTimer::timeout, this, &ReadOffsetDlg::Poll);
}

ReadOffsetDlg::~ReadOffsetDlg() = default;  // the model stops and joins its worker

bool ReadOffsetDlg::Finished() const { return m_model->Finished(); }

void ReadOffsetDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent runs on every show, so m_started makes sure Start is called only once.
  if (m_started) return;
  m_started = true;
  m_model->Start();
  m_timer->start();
  // Polls at once, so the first step appears without waiting for the first tick.
  Poll();
}

void ReadOffsetDlg::Poll() {
  // Once the report is in the list, later ticks do nothing, so the rows are never added twice.
  if (m_shown) return;
  int percent = 0;
  const std::string step = m_model->Step(&percent);
  if (!m_model->Finished()) {
    m_step->setText(Q(step) + " ...");
    m_progress->setValue(percent);
    return;
  }
  m_shown = true;
  m_timer->stop();
  m_progress->setValue(100);
  m_step->clear();
  const ReadOffsetReport report = m_model->Report();
  for (const ReadOffsetCandidate& c : report.candidates) {
    m_list->addItem(Q(CReadOffsetDetectModel::RowText(c)));
    m_offsets.push_back(c.offset);
  }
  // On Found, the first row is selected. Whether the first candidate is certain decides which hint
  // is shown.
  if (report.status == ReadOffsetReport::Found) {
    m_list->setCurrentRow(0);
    m_ok->setEnabled(true);
    m_result->setText(Q(report.candidates.front().certain
                            ? "Found. \"Use Offset\" puts the chosen offset into the page; OK stores it with the drive."
                            : "Only one track agrees: try another disc to be sure, or use the offset as a guess."));
  } else {
    m_result->setText(Q("No offset: " + report.message + "."));
  }
}

void ReadOffsetDlg::accept() {
  const int row = m_list->currentRow();
  // OK and double-click are ignored until the model has finished and a valid row is current. The
  // chosen offset is read from m_offsets at the same row index.
  if (!m_model->Finished() || row < 0 || row >= int(m_offsets.size())) return;
  m_chosen = m_offsets[size_t(row)];
  QDialog::accept();
}

void ReadOffsetDlg::reject() {
  // Tells the model to stop before the dialog closes.
  m_model->Cancel();
  QDialog::reject();
}
