// "E-mail Address" (dialog 1541): asked once, when a remote CDDB server needs the user's e-mail
// address and the settings have none. OK stores it (setting "CDDDEmailAddress") and saves the
// settings; the Remote CDDB settings page changes it later.
#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

class EmailDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 1541;
  explicit EmailDlg(QWidget* parent);
  QString Address() const;

  // Asks; on OK stores the address in the settings and saves them. True when one was stored.
  static bool AskAndStore(QWidget* parent);

 private:
  QLineEdit* m_edit;
  QPushButton* m_ok;
};
