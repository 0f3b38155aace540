// "System Info": the operating system, the CD reading library and drive, library versions and the
// identifiers of the disc in the drive.
#pragma once
#include <QDialog>

#include "models/SystemInfo.h"

class SystemInfoDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 165;
  SystemInfoDlg(const InfoLines& lines, QWidget* parent);
};
