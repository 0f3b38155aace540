// "freedb Submission options": how album information is submitted (e-mail or HTTP) and where to.
#pragma once
#include <QDialog>

class QLineEdit;
class QRadioButton;

class SubmitOptionsDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 164;
  explicit SubmitOptionsDlg(QWidget* parent);
  // Stores the four values in the settings and saves them.
  void accept() override;

 private:
  QLineEdit *m_email, *m_smtp, *m_http;
  QRadioButton *m_viaEmail, *m_viaHttp;
};
