/*
 * Compares two audio files on one std::thread per run. Progress and the final CompareResult are
 * posted back to the GUI thread, with a QPointer check so that late events are dropped. Done joins
 * the thread and shows the text. Stop sets the cancel flag and joins, and both reject and the
 * destructor call it, so the thread never outlives the dialog. Running means "thread not yet
 * joined", which also covers the moment after the worker has ended but before Done has run.
 */
#include "app/gui/dialogs/CompareDlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/QtUserInterface.h"
#include "app/gui/widgets/Translate.h"
#include "core/Language.h"

CompareDlg::CompareDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Compare two files");
  m_fileA = WithId(new QLineEdit, 1150);
  m_fileB = WithId(new QLineEdit, 1151);
  for (QLineEdit* e : {m_fileA, m_fileB}) e->setMinimumWidth(360);
  auto* browseA = WithId(new QPushButton("..."), 1152);
  auto* browseB = WithId(new QPushButton("..."), 1153);
  // Narrows each browse button to its "..." text plus 24 pixels of margin.
  for (QPushButton* b : {browseA, browseB}) b->setMaximumWidth(b->fontMetrics().horizontalAdvance("...") + 24);
  m_compare = WithId(new QPushButton("Compare"), 1154);
  m_progress = WithId(new QProgressBar, 1155);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_result = new QLabel;  // the comparison's own text
  m_result->setWordWrap(true);
  m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_result->setMinimumHeight(60);
  m_result->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  m_result->setText("The two files are decoded and compared sample by sample; the first difference is shown here.");

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Str(3190)), 0, 0);
  grid->addWidget(m_fileA, 0, 1);
  grid->addWidget(browseA, 0, 2);
  grid->addWidget(new QLabel(Str(3191)), 1, 0);
  grid->addWidget(m_fileB, 1, 1);
  grid->addWidget(browseB, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Close);
  WithId(box->button(QDialogButtonBox::Close), 2);
  box->addButton(m_compare, QDialogButtonBox::ActionRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(m_progress);
  layout->addWidget(m_result, 1);
  layout->addWidget(box);
  connect(browseA, &QPushButton::clicked, this, [this] { Browse(m_fileA); });
  connect(browseB, &QPushButton::clicked, this, [this] { Browse(m_fileB); });
  connect(m_compare, &QPushButton::clicked, this, &CompareDlg::Compare);
  // Close is routed to the overridden reject so that a running comparison is stopped first.
  connect(box, &QDialogButtonBox::rejected, this, &CompareDlg::reject);
  TranslateDialog(this, kDialogId);
}

CompareDlg::~CompareDlg() { Stop(); }

void CompareDlg::SetFiles(const QString& a, const QString& b) {
  m_fileA->setText(a);
  m_fileB->setText(b);
}

void CompareDlg::Browse(QLineEdit* edit) {
  const QString file = QFileDialog::getOpenFileName(this, windowTitle(), edit->text(),
                                                    "Audio files (*.wav *.aif *.aiff *.au *.flac *.ogg *.mp3);;All files (*)");
  if (!file.isEmpty()) edit->setText(file);
}

void CompareDlg::Compare() {
  // A second click, or one made before Done has joined the previous thread, does nothing.
  if (Running()) return;
  m_compare->setEnabled(false);
  m_progress->setValue(0);
  m_result->setText(Str(3168));
  // A reject leaves the flag set, and the dialog may be shown again, so it is cleared before each
  // run.
  m_cancel = false;
  QPointer<CompareDlg> self(this);
  // The paths are copied before the thread starts; the worker never reads the line edits.
  const std::string a = S(m_fileA->text()), b = S(m_fileB->text());
  // The pointer to m_cancel remains valid while the thread runs because the destructor joins the
  // thread before the members are destroyed.
  m_worker = std::thread([self, a, b, cancel = &m_cancel] {
    CompareResult r = CompareAudioFiles(
        a, b,
        [self](int percent) {
          // One post per progress callback; the QPointer drops posts that are still queued after
          // the dialog is gone.
          gui::PostToGuiThread([self, percent] {
            if (self) self->m_progress->setValue(percent);
          });
        },
        cancel);
    gui::PostToGuiThread([self, r] {
      if (self) self->Done(r);
    });
  });
}

void CompareDlg::Done(const CompareResult& result) {
  // Done is posted as the worker's last step, so the join returns almost at once. It is skipped
  // when Stop has already joined, for example after a reject while the result was still queued.
  if (m_worker.joinable()) m_worker.join();
  m_compare->setEnabled(true);
  m_result->setText(Q(CompareResultText(result)));
  // The signal has no arguments; listeners read the text through ResultText.
  emit finished();
}

void CompareDlg::Stop() {
  // The flag is set before the join so that CompareAudioFiles can end early instead of running to
  // the end; with no thread, only the flag is set.
  m_cancel = true;
  if (m_worker.joinable()) m_worker.join();
}

void CompareDlg::reject() {
  Stop();
  QDialog::reject();
}

QString CompareDlg::ResultText() const { return m_result->text(); }
