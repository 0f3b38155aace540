/*
 * Draws one line of text cut to the current width, and keeps the tooltip in step with it. The
 * tooltip holds the full text whenever what is drawn differs from it, and is empty otherwise. The
 * text, the elide mode and the width all feed shownText, so a change to any of them checks the
 * tooltip again.
 */
#include "app/gui/widgets/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget* parent) : QFrame(parent) {
  // An ignored width lets layouts shrink the label below its text's width; the size hints are only
  // suggestions.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : ElidedLabel(parent) { setText(text); }

void ElidedLabel::setText(const QString& text) {
  // Setting the same text skips the tooltip check, the relayout and the repaint.
  if (text == m_text) return;
  m_text = text;
  UpdateTip();
  updateGeometry();
  update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
  m_mode = mode;
  UpdateTip();
  update();
}

QString ElidedLabel::shownText() const { return fontMetrics().elidedText(m_text, m_mode, contentsRect().width()); }

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  return {fontMetrics().horizontalAdvance(m_text) + m.left() + m.right() + 2, fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  // About eight average characters wide at least, whatever the text.
  return {fontMetrics().averageCharWidth() * 8, fontMetrics().height() + m.top() + m.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  // A disabled label takes the disabled group's text colour.
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Elision depends on the width, so the tooltip is checked again on each resize.
  UpdateTip();
}

void ElidedLabel::UpdateTip() { setToolTip(shownText() != m_text ? m_text : QString()); }
