/*
 * A dialog that lists the read-mode combinations an auto-detect model tries on the drive. The
 * model starts probing when the dialog is first shown and reports each new row through a listener
 * on its own thread. ShowRows then appends only the rows not yet listed and enables the choices
 * once probing is finished. OK and Detect Read Offset both check the chosen row with the model's
 * Ok. Every way out either accepts a valid row or calls the model's Close.
 */
#include "app/gui/settings/AutoDetectDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/gui/settings/ReadOffsetDlg.h"
#include "app/gui/widgets/Translate.h"
#include "models/settings/AutoDetect.h"

using plym::settings::CAutoDetectModel;

AutoDetectDlg::AutoDetectDlg(CDreloLibrary& library, QWidget* parent)
    : QDialog(parent), m_model(std::make_unique<CAutoDetectModel>(library)), m_lib(library) {
  setWindowTitle("Auto-Detection Results");
  m_list = WithId(new QTreeWidget, 1093);
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setAlternatingRowColors(true);
  QStringList headers;
  for (const std::string& h : CAutoDetectModel::Headers()) headers << Q(h);
  m_list->setHeaderLabels(headers);
  m_list->setMinimumSize(560, 320);
  m_status = new QLabel;
  auto* buttons = new QDialogButtonBox;
  m_ok = WithId(buttons->addButton(QDialogButtonBox::Ok), 1);
  auto* close = WithId(buttons->addButton(QDialogButtonBox::Close), 2);
  m_abort = WithId(buttons->addButton("Abort", QDialogButtonBox::ActionRole), 1094);
  m_detect = WithId(buttons->addButton("Detect Read Offset", QDialogButtonBox::ActionRole), 1095);
  m_detect->setEnabled(false);
  m_ok->setEnabled(false);
  connect(m_detect, &QPushButton::clicked, this, &AutoDetectDlg::DetectOffset);
  connect(m_ok, &QPushButton::clicked, this, &AutoDetectDlg::accept);
  connect(close, &QPushButton::clicked, this, &AutoDetectDlg::reject);
  connect(m_abort, &QPushButton::clicked, this, [this] { m_model->RequestAbort(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(m_status);
  layout->addWidget(buttons);
  TranslateDialog(this, kDialogId);

  // Rows arrive on the probe's thread; the list is filled on ours.
  QPointer<AutoDetectDlg> self(this);
  // The listener posts to the application object, so ShowRows runs on the GUI thread. The QPointer
  // skips the call if the dialog was deleted before the queued call ran.
  m_model->SetListener([self] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self] {
          if (self) self->ShowRows();
        },
        Qt::QueuedConnection);
  });
}

AutoDetectDlg::~AutoDetectDlg() {
  // Closing any other way than OK puts the drive's record back.
  if (!m_closed) m_model->Close();
}

bool AutoDetectDlg::Finished() const { return m_model->Finished(); }

void AutoDetectDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Probing starts once, however often the dialog is shown again.
  if (m_started) return;
  m_started = true;
  m_status->setText("Trying the read modes of the drive ...");
  m_model->Start();
}

void AutoDetectDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Widths are recomputed from the viewport width on every resize.
  const auto widths = CAutoDetectModel::ColumnWidths(m_list->viewport()->width());
  for (int i = 0; i < int(widths.size()); ++i) m_list->setColumnWidth(i, widths[size_t(i)]);
}

void AutoDetectDlg::ShowRows() {
  const auto rows = m_model->Rows();
  // Starts at the current item count, so repeated calls add only new rows.
  for (int i = m_list->topLevelItemCount(); i < int(rows.size()); ++i) {
    QStringList cells;
    for (const std::string& c : rows[size_t(i)].cells) cells << Q(c);
    auto* item = new QTreeWidgetItem(cells);
    if (rows[size_t(i)].pass) item->setForeground(5, QColor(0, 128, 0));
    m_list->addTopLevelItem(item);
  }
  if (m_model->Finished()) {
    int passed = 0;
    // passed counts the rows marked pass. The status line reads, for example, "3 of 12
    // combinations read the disc ...".
    for (const auto& r : rows) passed += r.pass;
    m_status->setText(QString("%1 of %2 combinations read the disc; choose one and press OK.")
                          .arg(passed)
                          .arg(rows.size()));
    m_ok->setEnabled(true);
    m_detect->setEnabled(true);
    m_abort->setEnabled(false);
    // The first combination that works is the likely choice.
    for (int i = 0; i < int(rows.size()); ++i)
      if (rows[size_t(i)].pass && !m_list->currentItem()) m_list->setCurrentItem(m_list->topLevelItem(i));
  }
}

void AutoDetectDlg::DetectOffset() {
  // The drive reads with the chosen row's mode (Close still puts the record back).
  const int row = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
  // Ok returns nothing when the row is accepted. An empty text refuses silently, and any other
  // text is shown before refusing.
  if (auto problem = m_model->Ok(row)) {
    if (!problem->empty()) QMessageBox::information(this, windowTitle(), Q(*problem));
    return;
  }
  ReadOffsetDlg dialog(m_lib, this);
  if (dialog.exec() == QDialog::Accepted && dialog.Chosen()) {
    m_offset = dialog.Chosen();
    // Positive offsets get a "+": 6 shows as "+6", while -12 and 0 show as they are.
    m_status->setText(QString("Read offset %1%2 samples chosen; it is kept with the drive's settings.")
                          .arg(*m_offset > 0 ? "+" : "")
                          .arg(*m_offset));
  }
}

void AutoDetectDlg::accept() {
  const int row = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
  if (auto problem = m_model->Ok(row)) {
    if (!problem->empty()) QMessageBox::information(this, windowTitle(), Q(*problem));
    return;
  }
  // Marked closed only after Ok accepts the row, so a refused OK still lets the destructor call
  // Close.
  m_closed = true;
  QDialog::accept();
}

void AutoDetectDlg::reject() {
  m_model->Close();
  m_closed = true;
  QDialog::reject();
}
