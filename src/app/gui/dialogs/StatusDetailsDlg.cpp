/*
 * Shows ripping-status text read-only in a fixed-width, non-wrapping view, so column-aligned
 * records keep their columns, with a single Close button; labels are translated last through
 * TranslateDialog.
 */
#include "app/gui/dialogs/StatusDetailsDlg.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"

StatusDetailsDlg::StatusDetailsDlg(const QString& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Detailed Ripping Status Information");
  auto* view = WithId(new QPlainTextEdit, 1012);
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QString shown = text;
  // Carriage returns are dropped, so text with CR LF line ends shows no stray characters.
  shown.remove('\r');
  // An empty text gets an explanatory line instead of a blank view.
  view->setPlainText(shown.isEmpty() ? QString("No ripping status recorded for this disc.") : shown);
  auto* close = WithId(new QPushButton("Close"), 2);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view, 1);
  layout->addLayout(buttons);
  resize(720, 420);
  TranslateDialog(this, kDialogId);
}
