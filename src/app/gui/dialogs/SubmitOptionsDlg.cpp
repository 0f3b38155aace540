/*
 * Edits the freedb submission settings in the global Config: the constructor copies the current
 * values into the fields, and the accept override writes them back and saves them before closing.
 * Cancel goes through reject and leaves Config as it was.
 */
#include "app/gui/dialogs/SubmitOptionsDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"
#include "core/Config.h"

SubmitOptionsDlg::SubmitOptionsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("freedb Submission options");
  const CConfig& c = Config();
  m_email = WithId(new QLineEdit(Q(c.CDDBESubmitAddr)), 1201);
  m_smtp = WithId(new QLineEdit(Q(c.CDDBESubmitServer)), 1202);
  m_http = WithId(new QLineEdit(Q(c.CDDBHSubmitAddr)), 1203);
  // A CDDBSubmitVia of 0 checks E-mail; any other stored value checks HTTP. Both buttons share the
  // group box as parent, so they stay exclusive.
  m_viaEmail = WithId(new QRadioButton("E-mail"), 1204);
  m_viaHttp = WithId(new QRadioButton("Via HTTP"), 1205);
  (c.CDDBSubmitVia == 0 ? m_viaEmail : m_viaHttp)->setChecked(true);
  for (QLineEdit* e : {m_email, m_smtp, m_http}) e->setMinimumWidth(280);

  auto* form = new QFormLayout;
  form->addRow(WithId(new QLabel("Submission e-mail address"), 1206), m_email);
  form->addRow(WithId(new QLabel("SMTP server address"), 1207), m_smtp);
  form->addRow(WithId(new QLabel("Submission HTTP address (excluding path)"), 1208), m_http);
  auto* via = WithId(new QGroupBox("Submit"), 1209);
  auto* viaLayout = new QVBoxLayout(via);
  viaLayout->addWidget(m_viaEmail);
  viaLayout->addWidget(m_viaHttp);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  WithId(box->button(QDialogButtonBox::Ok), 1);
  WithId(box->button(QDialogButtonBox::Cancel), 2);
  // Connected to the override, not QDialog::accept, so OK stores the values.
  connect(box, &QDialogButtonBox::accepted, this, &SubmitOptionsDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(via);
  layout->addWidget(box);
  TranslateDialog(this, kDialogId);
}

void SubmitOptionsDlg::accept() {
  CConfig& c = Config();
  // Surrounding spaces are trimmed, so " host " is stored as "host".
  c.CDDBESubmitAddr = S(m_email->text().trimmed());
  c.CDDBESubmitServer = S(m_smtp->text().trimmed());
  c.CDDBHSubmitAddr = S(m_http->text().trimmed());
  // Written back as 0 or 1 only, whatever value was read.
  c.CDDBSubmitVia = m_viaEmail->isChecked() ? 0 : 1;
  // Saved here at OK, not just changed in memory.
  c.Save();
  QDialog::accept();
}
