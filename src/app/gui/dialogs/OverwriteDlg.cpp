/*
 * Asks whether to replace an existing file and records which of four answers was chosen. The job's
 * text is split into lines: the first is the heading, the middle lines joined by spaces form the
 * file name, and the last is the question. Yes and Yes to All accept the dialog, No and No to All
 * reject it, and Answer() reports the choice.
 */
#include "app/gui/dialogs/OverwriteDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/gui/widgets/ElidedLabel.h"
#include "app/gui/widgets/Translate.h"

OverwriteDlg::OverwriteDlg(const QString& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle("File Overwrite Warning");
  const QStringList lines = text.split('\n');
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  auto* texts = new QVBoxLayout;
  auto* head = WithId(new QLabel(lines.value(0, "The file")), 1190);
  // The whole path, cut in the middle when it is too long (the tooltip has all of it).
  auto* name = new ElidedLabel(lines.size() > 2 ? lines.mid(1, lines.size() - 2).join(' ') : text);
  name->setMinimumWidth(name->fontMetrics().averageCharWidth() * 60);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  // With fewer than three lines the whole text is shown as the name; the heading is still the
  // first line and the question falls back to the fixed wording.
  auto* question = WithId(new QLabel(lines.size() > 2 ? lines.last() : "already exists.  Replace the existing file?"), 1192);
  texts->addWidget(head);
  texts->addWidget(name);
  texts->addWidget(question);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto add = [&](const char* label, int id, plym::OverwriteAnswer answer) {
    auto* b = WithId(new QPushButton(label), id);
    connect(b, &QPushButton::clicked, this, [this, answer] {
      // The answer is stored before the dialog closes. Escape or the window's close button rejects
      // without setting it, so Answer() stays No.
      m_answer = answer;
      answer == plym::OverwriteAnswer::Yes || answer == plym::OverwriteAnswer::YesToAll ? accept() : reject();
    });
    buttons->addWidget(b);
    return b;
  };
  // Yes is the default button, so Enter replaces the file.
  add("&Yes", 6, plym::OverwriteAnswer::Yes)->setDefault(true);
  add("Yes to &All", 1193, plym::OverwriteAnswer::YesToAll);
  add("&No", 7, plym::OverwriteAnswer::No);
  add("No to A&ll", 1194, plym::OverwriteAnswer::NoToAll);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  TranslateDialog(this, kDialogId);
}
