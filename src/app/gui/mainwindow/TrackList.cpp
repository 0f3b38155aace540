#include "app/gui/mainwindow/TrackList.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>

#include "app/gui/widgets/Translate.h"
#include "core/Language.h"
#include "models/MainViewModel.h"

namespace {

// OK in green, an aborted track or jitter errors in red, nothing recorded in the normal colour.
void ShowStatus(QTreeWidgetItem* item, const std::string& status) {
  item->setText(TrackRow::kStatus, Q(status));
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
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setColumnCount(TrackRow::kColumnCount);
  header()->setStretchLastSection(true);  // the status column takes what the widths rule leaves
  header()->setSectionsMovable(false);
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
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
  // w = (client width - 10) * 0.1923...: the name 2w, the number w/2, the other four 0.6w each.
  const int w = int((viewport()->width() - 10) * 0.1923076923);
  if (w <= 0) return;
  setColumnWidth(TrackRow::kName, 2 * w);
  setColumnWidth(TrackRow::kTrack, w / 2);
  for (int c = TrackRow::kStart; c < TrackRow::kColumnCount; ++c) setColumnWidth(c, int(0.6 * w));
}

void TrackList::contextMenuEvent(QContextMenuEvent* event) {
  // The menu belongs to a row: only over one, and that row gets the focus.
  QTreeWidgetItem* item = itemAt(event->pos());
  if (!item) return;
  if (!item->isSelected()) setCurrentItem(item);
  else setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
  emit contextMenuAt(event->globalPos());
}

void TrackList::SetPlaceholder(const QString& text) {
  if (text == m_placeholder) return;
  m_placeholder = text;
  viewport()->update();
}

void TrackList::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  if (topLevelItemCount() > 0 || m_placeholder.isEmpty()) return;
  QPainter p(viewport());
  p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
  p.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
}
