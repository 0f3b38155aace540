/*
 * Shows an album cover in a fixed square frame and turns the user's gestures on it into signals. A
 * dropped JPEG or PNG file, or a file picked in the open dialog, comes out as imageChosen, and the
 * context menu's remove item comes out as removeRequested. The widget never loads a chosen file by
 * itself: the window has to call SetImage with the path it accepts. SetImage also records whether
 * an image is shown, which decides whether the remove item is enabled.
 */
#include "app/gui/widgets/CoverView.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"

namespace {

// The image's side in pixels. The frame is four pixels wider and taller to hold the layout's
// two-pixel margin on each side, so 76 gives an 80 by 80 frame.
constexpr int kSide = 76;

// The first dropped local file that is a JPEG or PNG image.
QString DroppedImage(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    // imageFormat looks at the file's contents, not its name, so a PNG saved as "cover.jpg" still
    // counts, while a text file named "x.png" does not.
    const QByteArray format = QImageReader::imageFormat(url.toLocalFile());
    if (format == "jpeg" || format == "png") return url.toLocalFile();
  }
  return {};
}

}  // namespace

CoverView::CoverView(QWidget* parent) : QFrame(parent) {
  WithId(this, kControlId);
  setFrameShape(QFrame::StyledPanel);
  setFixedSize(kSide + 4, kSide + 4);
  setAcceptDrops(true);
  setToolTip(Str(3712));
  m_image = new QLabel(this);
  m_image->setAlignment(Qt::AlignCenter);
  m_image->setWordWrap(true);
  m_image->setForegroundRole(QPalette::PlaceholderText);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(m_image);
  SetImage({});
}

void CoverView::SetImage(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  // An empty path never reaches the reader. A file that cannot be decoded gives a null image and
  // falls back to the hint, just like an empty path.
  const QImage image = path.isEmpty() ? QImage() : reader.read();
  m_hasImage = !image.isNull();
  if (m_hasImage) {
    // Scaled to fit 76 by 76 with its proportions kept; for example, a 600 by 400 picture becomes
    // 76 by 50.
    m_image->setPixmap(QPixmap::fromImage(image.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  } else {
    m_image->setPixmap(QPixmap());
    m_image->setText(Str(3713));
  }
}

void CoverView::Choose() {
  // The filter only narrows what the picker lists; the chosen file's contents are not checked
  // here, unlike a drop.
  const QString file = QFileDialog::getOpenFileName(this, Str(3714), QString(), Str(3715) + " (*.jpg *.jpeg *.png)");
  if (!file.isEmpty()) emit imageChosen(file);
}

void CoverView::contextMenuEvent(QContextMenuEvent* event) {
  // A disabled view offers no menu, just as a double-click on it does nothing.
  if (!isEnabled()) return;
  QMenu menu(this);
  connect(menu.addAction(Str(3714)), &QAction::triggered, this, &CoverView::Choose);
  QAction* remove = menu.addAction(Str(3716));
  // Remove is offered only while an image is shown.
  remove->setEnabled(m_hasImage);
  connect(remove, &QAction::triggered, this, &CoverView::removeRequested);
  menu.exec(event->globalPos());
}

void CoverView::mouseDoubleClickEvent(QMouseEvent*) {
  if (isEnabled()) Choose();
}

void CoverView::dragEnterEvent(QDragEnterEvent* event) {
  // Other files go on to the window (a conversion of dropped sound files).
  if (isEnabled() && !DroppedImage(event->mimeData()).isEmpty()) event->acceptProposedAction();
  else event->ignore();
}

void CoverView::dropEvent(QDropEvent* event) {
  const QString file = DroppedImage(event->mimeData());
  // Ignoring the event lets a drop without an image go on to the window.
  if (file.isEmpty()) return event->ignore();
  event->acceptProposedAction();
  emit imageChosen(file);
}
