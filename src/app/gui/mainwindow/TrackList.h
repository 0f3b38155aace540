// The main view's track list: six columns (name, track, start, play time, size, status), the name
// editable in place (F2 or a slow second click), the widths rule, and the context menu over a row.
#pragma once
#include <QTreeWidget>

#include <vector>

struct TrackRow;

class TrackList : public QTreeWidget {
  Q_OBJECT
 public:
  static constexpr int kControlId = 1029;

  explicit TrackList(QWidget* parent = nullptr);

  // Shows the rows (keeps the selection when the row count is unchanged).
  void SetRows(const std::vector<TrackRow>& rows);
  // Updates only the Status column.
  void SetStatusColumn(const std::vector<TrackRow>& rows);
  // Updates only the Track column.
  void SetTrackColumn(const std::vector<TrackRow>& rows);
  void SetHeaders(const QStringList& headers);
  std::vector<int> SelectedRows() const;
  // Starts editing the focused row's name.
  void RenameFocused();
  // Text shown in the middle of the list while it has no rows ("No audio CD in the drive.").
  void SetPlaceholder(const QString& text);
  // Column widths the user set by dragging (every column, in pixels), kept as shares of the width
  // when the list is resized; empty while the built-in widths rule applies.
  std::vector<int> UserWidths() const;
  void SetUserWidths(const std::vector<int>& widths);

 signals:
  void rowRenamed(int row, const QString& title);
  void contextMenuAt(const QPoint& globalPos);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyWidths();
  bool m_filling = false;
  bool m_applyingWidths = false;
  std::vector<double> m_userShares;  // of each column, when the user set the widths
  QString m_placeholder;
};
