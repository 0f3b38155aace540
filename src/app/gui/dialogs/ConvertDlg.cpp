/*
 * Shows a CConversionJob's progress. Start launches the job and JobDialog's watching. Each Refresh
 * advances the job with Tick and copies its Display snapshot into the three labels, the overall
 * bar and one row per file in flight. Result turns the job's outcomes into the JobResult. The
 * decode flag chooses the title, the translation id and the result wording. The destructor ends
 * the job through EndJob.
 */
#include "app/gui/dialogs/ConvertDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/gui/widgets/ElidedLabel.h"
#include "app/gui/widgets/Translate.h"

ConvertDlg::ConvertDlg(std::unique_ptr<CConversionJob> job, bool decodeToWav, QWidget* parent)
    : JobDialog(parent), m_job(std::move(job)), m_decode(decodeToWav) {
  setWindowTitle(decodeToWav ? "Convert MPEG to WAV" : Str(3085));
  m_info1 = new QLabel;
  m_info2 = new ElidedLabel;
  m_info3 = new QLabel;
  QFont bold = m_info1->font();
  bold.setBold(true);
  m_info1->setFont(bold);
  // Plain text, so any markup characters in the header or job line are shown as they are.
  for (QLabel* l : {m_info1, m_info3}) l->setTextFormat(Qt::PlainText);
  m_bar = WithId(new QProgressBar, 1023);
  m_bar->setRange(0, 100);
  m_files = new QTreeWidget;
  m_files->setColumnCount(2);
  m_files->setHeaderLabels({Str(3183), "%"});
  m_files->setRootIsDecorated(false);
  m_files->setSelectionMode(QAbstractItemView::NoSelection);
  m_files->setFocusPolicy(Qt::NoFocus);
  // The name column takes the spare width, and the percent column stays fixed at 120 pixels for
  // its bar.
  m_files->header()->setStretchLastSection(false);
  m_files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  m_files->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  m_files->header()->resizeSection(1, 120);
  m_files->setMinimumHeight(110);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_info1);
  layout->addWidget(m_info2);
  layout->addWidget(m_bar);
  layout->addWidget(m_info3);
  layout->addWidget(m_files);
  layout->addWidget(ResultArea());
  layout->addWidget(ButtonRow());
  TranslateDialog(this, decodeToWav ? kDecodeDialogId : kEncodeDialogId);
  setMinimumWidth(480);
  resize(540, 340);
}

ConvertDlg::~ConvertDlg() { EndJob(); }

void ConvertDlg::Start() {
  m_job->Start();
  StartWatching();
}

void ConvertDlg::Refresh() {
  m_job->Tick();
  const ConversionDisplay d = m_job->Display();
  m_info1->setText(Q(d.header));
  m_info2->setText(Q(d.target));
  m_info3->setText(Q(d.jobLine));
  m_bar->setValue(d.percent);
  // One row per file in flight, each with its own bar.
  while (m_files->topLevelItemCount() > int(d.inFlight.size())) delete m_files->takeTopLevelItem(0);
  while (m_files->topLevelItemCount() < int(d.inFlight.size())) {
    // Only new rows get a bar; existing rows keep theirs and only their value changes.
    auto* item = new QTreeWidgetItem(m_files);
    auto* bar = new QProgressBar;
    bar->setRange(0, 100);
    m_files->setItemWidget(item, 1, bar);
  }
  for (int i = 0; i < int(d.inFlight.size()); ++i) {
    const auto& f = d.inFlight[size_t(i)];
    QTreeWidgetItem* item = m_files->topLevelItem(i);
    // taskIndex is zero-based, so taskIndex 4 is shown as "5. name".
    const QString name = QString("%1. %2").arg(f.taskIndex + 1).arg(Q(f.name));
    // Long names are cut in the middle to the column; the tooltip has the whole name.
    const int room = m_files->header()->sectionSize(0) - 12;
    item->setText(0, m_files->fontMetrics().elidedText(name, Qt::ElideMiddle, room));
    item->setToolTip(0, name);
    if (auto* bar = qobject_cast<QProgressBar*>(m_files->itemWidget(item, 1))) bar->setValue(f.percent);
  }
}

JobResult ConvertDlg::Result(bool completed) {
  // `completed` is passed through, and the decode flag selects the wording.
  return ConversionJobResult(m_job->Outcomes(), m_job->TaskCount(), completed, m_decode);
}

// Taken from the bar, so it is the value shown at the last Refresh; for example, 37 gives 0.37.
double ConvertDlg::JobFraction() const { return m_bar->value() / 100.0; }

QString ConvertDlg::Info1() const { return m_info1->text(); }
QString ConvertDlg::JobLine() const { return m_info3->text(); }
int ConvertDlg::Percent() const { return m_bar->value(); }
int ConvertDlg::RowsInFlight() const { return m_files->topLevelItemCount(); }
