// "Detailed Ripping Status Information" (dialog 150): the ripping status records of the chosen tracks.
#pragma once
#include <QDialog>

class StatusDetailsDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 150;
  StatusDetailsDlg(const QString& text, QWidget* parent);
};
