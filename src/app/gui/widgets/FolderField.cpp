/*
 * A line edit with a picker button for one folder, plus CheckOutputFolder, which tests a folder
 * before output is written there. The field filters its own edit's key presses, so Enter emits
 * folderEntered instead of reaching the dialog. Every text change, typed or picked, is passed on
 * as folderChanged. folder() hands out the text trimmed.
 */
#include "app/gui/widgets/FolderField.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "app/gui/widgets/Translate.h"
#include "core/Paths.h"

FolderField::FolderField(const QString& folder, QWidget* parent) : QWidget(parent) {
  m_edit = new QLineEdit(folder);
  // Leaves room for about thirty average characters.
  m_edit->setMinimumWidth(m_edit->fontMetrics().averageCharWidth() * 30);
  m_edit->installEventFilter(this);
  m_button = new QToolButton;
  m_button->setText(Str(3215));
  m_button->setToolTip(Str(3216));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(m_edit, 1);
  layout->addWidget(m_button);
  // Focus given to the field goes on to the edit.
  setFocusProxy(m_edit);
  connect(m_edit, &QLineEdit::textChanged, this, &FolderField::folderChanged);
  connect(m_button, &QToolButton::clicked, this, &FolderField::Pick);
}

// Surrounding spaces are dropped, so " /music " reads as "/music".
QString FolderField::folder() const { return m_edit->text().trimmed(); }
void FolderField::setFolder(const QString& folder) { m_edit->setText(folder); }

bool FolderField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      emit folderEntered(folder());
      return true;  // not the dialog's default button
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FolderField::Pick() {
  QString start = folder();
  // An empty entry, or one that is not an existing folder, starts the picker in the home folder.
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
  const QString chosen = QFileDialog::getExistingDirectory(this, Str(3175), start);
  // A cancelled picker returns an empty path and leaves the text as it was.
  if (!chosen.isEmpty()) m_edit->setText(chosen);
}

QString CheckOutputFolder(const QString& folder) {
  const QString f = folder.trimmed();
  if (f.isEmpty()) return "Choose a folder for the files.";
  if (QDir::isRelativePath(f)) return QString("\"%1\" is not a whole path: start it with \"/\".").arg(f);
  if (QFileInfo(f).exists() && !QFileInfo(f).isDir()) return QString("\"%1\" is a file, not a folder.").arg(f);
  // The checks run in order and the first failure is returned. This step may create the folder, so
  // checking has that effect on disk.
  if (!plym::CreateDirectories(S(f))) return QString("The folder \"%1\" cannot be created.").arg(f);
  if (!QFileInfo(f).isWritable()) return QString("The folder \"%1\" cannot be written to.").arg(f);
  return {};
}
