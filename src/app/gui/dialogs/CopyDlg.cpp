/*
 * Shows a running CRipJob and, at the end, its result. The constructor builds fixed labels and
 * bars. Start hooks the per-track callback, starts the job, then calls StartWatching; after that
 * the base dialog calls Refresh, which ticks the job and copies one RipDisplay snapshot into every
 * label and bar. Result, JobFraction and the read-back accessors use only the job or what the last
 * Refresh wrote.
 */
#include "app/gui/dialogs/CopyDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/QtUserInterface.h"
#include "app/gui/widgets/ElidedLabel.h"
#include "app/gui/widgets/Translate.h"
#include "core/Language.h"

CopyDlg::CopyDlg(std::unique_ptr<CRipJob> job, bool fromCD, QWidget* parent)
    : JobDialog(parent), m_job(std::move(job)), m_fromCD(fromCD) {
  setWindowTitle(Str(fromCD ? 3084 : 3085));
  // The job's own texts: no control numbers, the language file has nothing to say about them.
  m_header = new QLabel;
  QFont bold = m_header->font();
  bold.setBold(true);
  m_header->setFont(bold);
  m_file = new ElidedLabel;
  m_stepTimes = new QLabel;
  m_peak = new QLabel;
  m_bar1 = WithId(new QProgressBar, 1023);
  m_bar1->setRange(0, 100);
  m_bar2 = WithId(new QProgressBar, 1024);
  m_bar2->setRange(0, 100);
  m_bar2->setTextVisible(false);
  m_jitterText = new QLabel;
  auto* nominal = WithId(new QLabel("nominal"), 1025);
  auto* min = WithId(new QLabel("min"), 1026);
  auto* max = WithId(new QLabel("max"), 1027);
  m_jobBar = new QProgressBar;
  m_jobBar->setRange(0, 100);
  m_jobLine = new QLabel;
  // Plain text keeps a job text that contains markup characters from being read as rich text.
  for (QLabel* l : {m_header, m_stepTimes, m_peak, m_jitterText, m_jobLine}) l->setTextFormat(Qt::PlainText);

  m_jitter = new QWidget;
  auto* jitter = new QVBoxLayout(m_jitter);
  jitter->setContentsMargins(0, 4, 0, 0);
  jitter->addWidget(m_jitterText);
  jitter->addWidget(m_bar2);
  auto* gauge = new QGridLayout;
  gauge->addWidget(min, 0, 0, Qt::AlignLeft);
  gauge->addWidget(nominal, 0, 1, Qt::AlignHCenter);
  gauge->addWidget(max, 0, 2, Qt::AlignRight);
  jitter->addLayout(gauge);

  auto* whole = new QGroupBox(fromCD ? "Whole job" : "All files");
  auto* wholeLayout = new QVBoxLayout(whole);
  wholeLayout->addWidget(m_jobBar);
  wholeLayout->addWidget(m_jobLine);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_header);
  layout->addWidget(m_file);
  layout->addWidget(m_bar1);
  layout->addWidget(m_stepTimes);
  layout->addWidget(m_jitter);
  layout->addWidget(m_peak);
  layout->addSpacing(4);
  layout->addWidget(whole);
  layout->addWidget(ResultArea());
  layout->addStretch();
  layout->addWidget(ButtonRow());
  // The jitter gauge, with its text and its min/nominal/max row, only appears for a disc.
  m_jitter->setVisible(fromCD);
  TranslateDialog(this, kDialogId);
  setMinimumWidth(480);
  // This comes after the layout is complete, so the height is the finished size hint and only the
  // width is fixed at 540.
  resize(540, sizeHint().height());
}

// This runs in the destructor body, so m_job still exists and this class's overrides still apply
// while the job is ended.
CopyDlg::~CopyDlg() { EndJob(); }

void CopyDlg::HideStepLines() {
  for (QWidget* w : std::initializer_list<QWidget*>{m_header, m_file, m_bar1, m_stepTimes, m_jitter, m_peak}) w->hide();
}

void CopyDlg::Start() {
  // The guard turns a track result that arrives after the dialog is gone into a no-op.
  QPointer<CopyDlg> self(this);
  m_job->SetCallbacks({
      [self](const TrackOutcome& outcome) {
        // The post moves the handler onto the GUI thread, and the outcome is copied into the
        // posted lambda so it outlives the job's call.
        gui::PostToGuiThread([self, outcome] {
          if (self && self->onTrackFinished) self->onTrackFinished(outcome);
        });
      },
      {},
      {},
  });
  // The callbacks are set before the job starts, so the first track's outcome is not missed.
  m_job->Start();
  StartWatching();
}

void CopyDlg::Refresh() {
  // The tick comes first, so the snapshot read next is current.
  m_job->Tick();
  const RipDisplay d = m_job->Display();
  m_header->setText(Q(d.header));
  m_file->setText(Q(d.target));
  m_stepTimes->setText(Q(d.stepTimes));
  m_bar1->setValue(d.bar1);
  // The gauge moves while a disc is read; the level line says something only where it applies
  // (it keeps its place, so the dialog does not jump between steps).
  m_bar2->setValue(d.bar2);
  if (d.step == CRipJob::kStepExtracting) m_jitterText->setText(Q(d.bar2Text));
  m_peak->setText(d.showLevel ? Q(d.peakText) : QString());
  m_jobBar->setValue(d.jobPercent);
  m_jobLine->setText(Q(d.jobLine));
}

JobResult CopyDlg::Result(bool completed) {
  return RipJobResult(m_job->Outcomes(), m_job->TaskCount(), completed, m_fromCD, m_job->AccurateRipSummary(),
                      m_job->RipLogFile(), m_job->CtdbSummary(), m_job->RecordProblems());
}

// This has whole percents only: a bar at 37 gives 0.37.
double CopyDlg::JobFraction() const { return m_jobBar->value() / 100.0; }

QString CopyDlg::Info1() const { return m_header->text(); }
QString CopyDlg::StepTimes() const { return m_stepTimes->text(); }
QString CopyDlg::JobLine() const { return m_jobLine->text(); }
int CopyDlg::Percent() const { return m_bar1->value(); }
int CopyDlg::JobPercent() const { return m_jobBar->value(); }
// Refresh blanks the level line whenever the display says no level applies.
bool CopyDlg::LevelShown() const { return !m_peak->text().isEmpty(); }
