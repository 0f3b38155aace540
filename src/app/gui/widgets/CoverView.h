// The album's front cover beside the album fields: the image scaled into a square, or a hint when
// there is none. The user drops an image file on it, chooses one (double-click or the context
// menu), or removes it; the window decides what to do with the choice.
#pragma once
#include <QFrame>
#include <QString>

class QLabel;

class CoverView : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kControlId = 1410;
  explicit CoverView(QWidget* parent = nullptr);
  // Shows the image file ("" or an unreadable file: the hint).
  void SetImage(const QString& path);
  bool HasImage() const { return m_hasImage; }

 signals:
  void imageChosen(const QString& path);
  void removeRequested();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Choose();
  QLabel* m_image;
  bool m_hasImage = false;
};
