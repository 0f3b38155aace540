/*
 * Shows a list of offered matches and reports the row the user picks. The short constructor passes
 * three translated column headers and an empty title, and that empty title selects the fixed CDDB
 * layout; the long constructor takes any title and columns and sizes the window to the contents.
 * Each row string is split at tabs into cells. Choice maps the dialog's result to a row index.
 */
#include "app/gui/dialogs/MatchDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/gui/widgets/Translate.h"

MatchDlg::MatchDlg(const std::vector<std::string>& rows, QWidget* parent)
    : MatchDlg("", {S(Str(3041)), S(Str(3042)), S(Str(3043))}, rows, parent) {}

MatchDlg::MatchDlg(const std::string& title, const std::vector<std::string>& columns,
                   const std::vector<std::string>& rows, QWidget* parent)
    : QDialog(parent), m_cddbColumns(title.empty()) {
  setWindowTitle("Found Inexact Match");
  m_list = WithId(new QTreeWidget, 1030);
  m_list->setRootIsDecorated(false);
  QStringList headers;
  for (const std::string& c : columns) headers << Q(c);
  m_list->setHeaderLabels(headers);
  m_list->setAllColumnsShowFocus(true);
  for (const std::string& row : rows) {
    // A row with fewer cells than headers gets empty cells and extra cells are dropped; e.g.
    // "rock\tAlbum" under three headers becomes "rock", "Album" and "".
    QStringList cells = Q(row).split('\t');
    while (cells.size() < headers.size()) cells << QString();
    m_list->addTopLevelItem(new QTreeWidgetItem(cells.mid(0, int(headers.size()))));
  }
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  m_ok = WithId(box->button(QDialogButtonBox::Ok), 1);
  WithId(box->button(QDialogButtonBox::Cancel), 2);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(m_list, &QTreeWidget::itemClicked, this, [this] { m_ok->setEnabled(true); });
  if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
  // With no rows OK is disabled; otherwise the first row is already current, so OK works without a
  // click.
  m_ok->setEnabled(m_list->topLevelItemCount() > 0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(box);
  resize(560, 300);
  TranslateDialog(this, kDialogId);
  // Custom columns are sized to their contents, and the window width is the columns' widths plus
  // 60, kept within 560..1100; e.g. columns of 300 and 400 give 760.
  if (!m_cddbColumns) {
    setWindowTitle(Q(title));
    for (int c = 0; c < m_list->columnCount(); ++c) m_list->resizeColumnToContents(c);
    int wanted = 60;
    for (int c = 0; c < m_list->columnCount(); ++c) wanted += m_list->columnWidth(c);
    resize(std::min(std::max(wanted, 560), 1100), 320);
  }
}

void MatchDlg::showEvent(QShowEvent* event) {
  if (!m_cddbColumns) return QDialog::showEvent(event);
  // A quarter, a half and a fifth of the list's width.
  const int w = m_list->viewport()->width();
  m_list->setColumnWidth(0, w / 4);
  m_list->setColumnWidth(1, w / 2);
  m_list->setColumnWidth(2, w / 5);
  QDialog::showEvent(event);
}

int MatchDlg::Choice() const {
  if (result() != QDialog::Accepted) return -1;
  const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
  // Without a current item the first row is returned.
  return row < 0 ? 0 : row;
}
