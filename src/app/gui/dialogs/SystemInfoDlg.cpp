/*
 * Lists label/value pairs in a two-column read-only tree with bold labels, inserting the running
 * Qt version as the second line. Copy puts the same lines, as text from InfoLinesText, on the
 * clipboard.
 */
#include "app/gui/dialogs/SystemInfoDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"

SystemInfoDlg::SystemInfoDlg(const InfoLines& lines, QWidget* parent) : QDialog(parent) {
  setWindowTitle("System Information");
  InfoLines all = lines;
  // Inserted at position 1, so the first given line stays first; this needs at least one line,
  // because begin() + 1 is past the end of an empty vector.
  all.insert(all.begin() + 1, {"Qt", qVersion()});
  auto* list = WithId(new QTreeWidget, 1100);
  list->setRootIsDecorated(false);
  list->setHeaderHidden(true);
  list->setColumnCount(2);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  for (const auto& [label, value] : all) {
    auto* item = new QTreeWidgetItem({Q(label), Q(value)});
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    list->addTopLevelItem(item);
  }
  list->resizeColumnToContents(0);
  list->header()->setStretchLastSection(true);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Close);
  WithId(box->button(QDialogButtonBox::Close), 2);
  auto* copy = WithId(box->addButton("&Copy", QDialogButtonBox::ActionRole), 1101);
  // The lambda holds its own copy of `all`, Qt line included, so Copy gives exactly what is
  // listed, long after the constructor has returned.
  connect(copy, &QPushButton::clicked, this, [all] { QApplication::clipboard()->setText(Q(InfoLinesText(all))); });
  // Close has the reject role, so it ends the dialog through rejected.
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list, 1);
  layout->addWidget(box);
  resize(620, 380);
  TranslateDialog(this, kDialogId);
}
