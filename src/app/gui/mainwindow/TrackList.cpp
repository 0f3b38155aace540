/*
 * Shows tracks as a flat, multi-select list. SetRows fills it; SetStatusColumn and SetTrackColumn
 * rewrite one column in place. m_filling is set during these writes, so only the user's own name
 * edits emit rowRenamed. Column widths follow a built-in rule until the user drags or fits a
 * column; from then on, the widths are kept as shares in m_userShares and reapplied on every
 * resize. UserWidths and SetUserWidths move those widths to and from stored settings. Right-clicks
 * over a row are passed on as contextMenuAt, and the placeholder is painted only while the list is
 * empty.
 */
#include "app/gui/mainwindow/TrackList.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QHeaderView>
#include <QPainter>

#include "app/gui/widgets/Translate.h"
#include "core/Language.h"
#include "models/MainViewModel.h"

namespace {

// OK in green, an aborted track or jitter errors in red, nothing recorded in the normal colour.
void ShowStatus(QTreeWidgetItem* item, const std::string& status) {
  item->setText(TrackRow::kStatus, Q(status));
  // "-" clears the colour back to the palette's. A status equal to string 3189 is green, and any
  // other text is red.
  if (status == "-") item->setData(TrackRow::kStatus, Qt::ForegroundRole, QVariant());
  else item->setForeground(TrackRow::kStatus, status == GetString(3189) ? QColor(0x1e, 0x80, 0x3c) : QColor(0xc0, 0x30, 0x20));
}

}  // namespace

TrackList::TrackList(QWidget* parent) : QTreeWidget(parent) {
  setProperty(kControlIdProperty, kControlId);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setAlternatingRowColors(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Names are edited only via the edit key or a click on an already selected row, not by
  // double-click.
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setColumnCount(TrackRow::kColumnCount);
  header()->setStretchLastSection(true);  // the status column takes what the widths rule leaves
  header()->setSectionsMovable(false);
  // A column the user dragged (or fitted by a double click on its edge): from then on the widths
  // the user gave hold, as shares of the list's width. Resizes of the list itself do not count.
  auto recordShares = [this] {
    // Each share is the column's width over the total. For example, widths 200, 50, 60, 60, 60, 70
    // sum to 500, giving 0.4, 0.1, 0.12, 0.12, 0.12, 0.14.
    double sum = 0;
    for (int c = 0; c < columnCount(); ++c) sum += columnWidth(c);
    if (sum <= 0) return;
    m_userShares.clear();
    for (int c = 0; c < columnCount(); ++c) m_userShares.push_back(columnWidth(c) / sum);
  };
  connect(header(), &QHeaderView::sectionResized, this, [this, recordShares] {
    // Recorded only while the left button is held and ApplyWidths is not running. Resizes caused
    // by the list growing or by setColumnWidth never replace the shares.
    if (!m_applyingWidths && (QGuiApplication::mouseButtons() & Qt::LeftButton)) recordShares();
  });
  connect(header(), &QHeaderView::sectionHandleDoubleClicked, this,
          [this, recordShares] { QTimer::singleShot(0, this, recordShares); });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // Only name-column edits are reported, and not those made by SetRows or the other setters.
    if (m_filling || column != TrackRow::kName) return;
    emit rowRenamed(indexOfTopLevelItem(item), item->text(TrackRow::kName));
  });
}

void TrackList::SetHeaders(const QStringList& headers) {
  setHeaderLabels(headers);
  headerItem()->setTextAlignment(TrackRow::kName, Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 1; c < TrackRow::kColumnCount; ++c) headerItem()->setTextAlignment(c, Qt::AlignCenter);
}

void TrackList::SetRows(const std::vector<TrackRow>& rows) {
  m_filling = true;
  // With an unchanged row count, items are reused and the selection is restored by row index.
  // Otherwise the list is cleared and the selection is dropped.
  const bool sameCount = topLevelItemCount() == int(rows.size());
  const std::vector<int> selected = SelectedRows();
  if (!sameCount) clear();
  for (size_t i = 0; i < rows.size(); ++i) {
    QTreeWidgetItem* item = sameCount ? topLevelItem(int(i)) : new QTreeWidgetItem;
    for (int c = 0; c < TrackRow::kColumnCount; ++c) {
      item->setText(c, Q(rows[i].text[size_t(c)]));
      item->setTextAlignment(c, c == TrackRow::kName ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }
    ShowStatus(item, rows[i].text[TrackRow::kStatus]);
    // Every row is marked editable, but only changes to the name column are reported.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (!sameCount) addTopLevelItem(item);
  }
  if (sameCount)
    for (int r : selected)
      if (QTreeWidgetItem* item = topLevelItem(r)) item->setSelected(true);
  m_filling = false;
}

void TrackList::SetStatusColumn(const std::vector<TrackRow>& rows) {
  m_filling = true;
  // Bounded by both the row vector and the item count; extra entries on either side are ignored.
  for (size_t i = 0; i < rows.size() && int(i) < topLevelItemCount(); ++i)
    ShowStatus(topLevelItem(int(i)), rows[i].text[TrackRow::kStatus]);
  m_filling = false;
}

void TrackList::SetTrackColumn(const std::vector<TrackRow>& rows) {
  m_filling = true;
  for (size_t i = 0; i < rows.size() && int(i) < topLevelItemCount(); ++i)
    topLevelItem(int(i))->setText(TrackRow::kTrack, Q(rows[i].text[TrackRow::kTrack]));
  m_filling = false;
}

std::vector<int> TrackList::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

void TrackList::RenameFocused() {
  QTreeWidgetItem* item = currentItem();
  // With no current item, the first row is edited; an empty list does nothing.
  if (!item && topLevelItemCount() > 0) item = topLevelItem(0);
  if (!item) return;
  setCurrentItem(item, TrackRow::kName);
  editItem(item, TrackRow::kName);
}

void TrackList::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  ApplyWidths();
}

void TrackList::ApplyWidths() {
  // The built-in rule works on the viewport width less 10 px and does nothing while that is not
  // positive.
  const int client = viewport()->width() - 10;
  if (client <= 0) return;
  // Guards the sectionResized handler, so these setColumnWidth calls are not taken as user drags.
  m_applyingWidths = true;
  if (!m_userShares.empty()) {
    // The user's shares of the whole width; the last column takes what is left.
    for (int c = 0; c + 1 < TrackRow::kColumnCount; ++c)
      setColumnWidth(c, std::max(20, int(m_userShares[size_t(c)] * viewport()->width())));
  } else {
    // w = (client width - 10) * 0.1923...: the name 2w, the number w/2, the other four 0.6w each.
    const int w = int(client * 0.1923076923);
    setColumnWidth(TrackRow::kName, 2 * w);
    setColumnWidth(TrackRow::kTrack, w / 2);
    for (int c = TrackRow::kStart; c < TrackRow::kColumnCount; ++c) setColumnWidth(c, int(0.6 * w));
  }
  m_applyingWidths = false;
}

std::vector<int> TrackList::UserWidths() const {
  // Empty while the built-in rule applies, so nothing is stored and a restore keeps the rule.
  if (m_userShares.empty()) return {};
  std::vector<int> widths;
  for (int c = 0; c < TrackRow::kColumnCount; ++c) widths.push_back(columnWidth(c));
  return widths;
}

void TrackList::SetUserWidths(const std::vector<int>& widths) {
  double sum = 0;
  for (int w : widths) sum += w;
  m_userShares.clear();
  // The shares are cleared first. A wrong count or a zero sum leaves them empty, which brings back
  // the built-in rule.
  if (int(widths.size()) != TrackRow::kColumnCount || sum <= 0) return;
  for (int w : widths) m_userShares.push_back(w / sum);
  ApplyWidths();
}

void TrackList::contextMenuEvent(QContextMenuEvent* event) {
  // The menu belongs to a row: only over one, and that row gets the focus.
  QTreeWidgetItem* item = itemAt(event->pos());
  if (!item) return;
  // Right-clicking an unselected row selects only that row. On a selected row, the multi-selection
  // stays and only the focus moves.
  if (!item->isSelected()) setCurrentItem(item);
  else setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
  emit contextMenuAt(event->globalPos());
}

void TrackList::SetPlaceholder(const QString& text) {
  // Repaints only when the text actually changes.
  if (text == m_placeholder) return;
  m_placeholder = text;
  viewport()->update();
}

void TrackList::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  // Drawn over the base painting, in the disabled text colour, only when there are no rows and the
  // text is not empty.
  if (topLevelItemCount() > 0 || m_placeholder.isEmpty()) return;
  QPainter p(viewport());
  p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
  p.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
}
