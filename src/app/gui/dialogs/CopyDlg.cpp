#include "app/gui/dialogs/CopyDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/QtUserInterface.h"
#include "app/gui/widgets/Translate.h"
#include "core/Language.h"

CopyDlg::CopyDlg(std::unique_ptr<CRipJob> job, bool fromCD, QWidget* parent)
    : JobDialog(parent), m_job(std::move(job)) {
  setWindowTitle(Str(fromCD ? 3084 : 3085));
  // The job's own texts: no control numbers, the language file has nothing to say about them.
  m_info1 = new QLabel;
  m_info2 = new QLabel;
  m_info3 = new QLabel;
  m_peak = new QLabel;
  for (QLabel* l : {m_info1, m_info2, m_info3, m_peak}) l->setMinimumWidth(440);
  QFont bold = m_info1->font();
  bold.setBold(true);
  m_info1->setFont(bold);
  m_bar1 = WithId(new QProgressBar, 1023);
  m_bar1->setRange(0, 100);
  m_bar2 = WithId(new QProgressBar, 1024);
  m_bar2->setRange(0, 100);
  m_bar2->setTextVisible(false);
  m_jitterText = new QLabel;
  auto* nominal = WithId(new QLabel("nominal"), 1025);
  auto* min = WithId(new QLabel("min"), 1026);
  auto* max = WithId(new QLabel("max"), 1027);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_info1);
  layout->addWidget(m_info2);
  layout->addWidget(m_bar1);
  layout->addWidget(m_info3);
  layout->addSpacing(6);
  layout->addWidget(m_jitterText);
  layout->addWidget(m_bar2);
  auto* gauge = new QGridLayout;
  gauge->addWidget(min, 0, 0, Qt::AlignLeft);
  gauge->addWidget(nominal, 0, 1, Qt::AlignHCenter);
  gauge->addWidget(max, 0, 2, Qt::AlignRight);
  layout->addLayout(gauge);
  layout->addWidget(m_peak);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AbortButton());
  layout->addLayout(buttons);
  if (!fromCD)
    for (QWidget* w : std::initializer_list<QWidget*>{m_bar2, m_jitterText, nominal, min, max}) w->hide();
  TranslateDialog(this, kDialogId);
  resize(520, 300);
}

CopyDlg::~CopyDlg() { EndJob(); }

void CopyDlg::Start() {
  QPointer<CopyDlg> self(this);
  m_job->SetCallbacks({
      [self](const TrackOutcome& outcome) {
        gui::PostToGuiThread([self, outcome] {
          if (self && self->onTrackFinished) self->onTrackFinished(outcome);
        });
      },
      {},
      {},
  });
  m_job->Start();
  StartWatching();
}

void CopyDlg::Refresh() {
  m_job->Tick();
  const RipDisplay d = m_job->Display();
  m_info1->setText(Q(d.info1));
  m_info2->setText(Q(d.info2));
  m_info3->setText(Q(d.info3));
  m_peak->setText(Q(d.peakText));
  m_bar1->setValue(d.bar1);
  m_bar2->setValue(d.bar2);
  m_jitterText->setText(Q(d.bar2Text));
}

QString CopyDlg::Info1() const { return m_info1->text(); }
int CopyDlg::Percent() const { return m_bar1->value(); }
