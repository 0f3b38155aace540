// A one-line label for texts that may not fit (paths, file names): it shows what fits, cut in the
// middle by Qt's elision so both the start and the end stay readable, and the whole text as its
// tooltip when it is cut.
#pragma once
#include <QFrame>

class ElidedLabel : public QFrame {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return m_text; }
  // The text as shown now (for tests).
  QString shownText() const;
  void setElideMode(Qt::TextElideMode mode);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateTip();
  QString m_text;
  Qt::TextElideMode m_mode = Qt::ElideMiddle;
};
