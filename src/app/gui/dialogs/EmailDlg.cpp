/*
 * Asks for the e-mail address that CDDB lookups send. OK is enabled only while the trimmed text
 * passes IsUsableCddbEmail, checked on each text change. AskAndStore runs the dialog modally,
 * checks the address again, writes it to the settings and saves them at once.
 */
#include "app/gui/dialogs/EmailDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"
#include "core/Config.h"
#include "metadata/cddb.h"
#include "models/settings/PageModel.h"

EmailDlg::EmailDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("E-mail Address");
  auto* text = WithId(new QLabel("CDDB servers ask for the e-mail address of their users with every lookup.\n"
                                 "Enter yours once; it is kept in the settings (Options > Settings > Remote CDDB)."),
                      1200);
  text->setWordWrap(true);
  auto* caption = WithId(new QLabel("Your E-mail address"), plym::settings::kCaptionIdOffset + 1112);
  m_edit = WithId(new QLineEdit, 1112);
  m_edit->setPlaceholderText("you@example.org");
  caption->setBuddy(m_edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  m_ok = WithId(buttons->button(QDialogButtonBox::Ok), 1);
  WithId(buttons->button(QDialogButtonBox::Cancel), 2);
  // OK starts disabled; only a text change that yields a usable address enables it.
  m_ok->setEnabled(false);
  connect(m_edit, &QLineEdit::textChanged, this,
          [this] { m_ok->setEnabled(IsUsableCddbEmail(S(Address()))); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addSpacing(6);
  layout->addWidget(caption);
  layout->addWidget(m_edit);
  layout->addSpacing(6);
  layout->addWidget(buttons);
  TranslateDialog(this, kDialogId);
  setMinimumWidth(420);
}

// The text is trimmed, so surrounding spaces neither block OK nor end up in the settings.
QString EmailDlg::Address() const { return m_edit->text().trimmed(); }

bool EmailDlg::AskAndStore(QWidget* parent) {
  EmailDlg dlg(parent);
  // A cancelled dialog, or an address that fails the same check, stores nothing.
  if (dlg.exec() != QDialog::Accepted || !IsUsableCddbEmail(S(dlg.Address()))) return false;
  CConfig& config = Config();
  config.CDDDEmailAddress = S(dlg.Address());
  config.Save();
  return true;
}
