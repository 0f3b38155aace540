// "Select the active CD Drive": the system's drives and the recently opened disc images in one
// list, the active one selected; OK switches to the chosen drive, "Open Disc Image..." asks for an
// image file instead.
#pragma once
#include <QDialog>

#include <vector>

#include "models/DriveChoice.h"

class QListWidget;

class SelectDriveDlg : public QDialog {
  Q_OBJECT
 public:
  SelectDriveDlg(const std::vector<DriveEntry>& drives, QWidget* parent);

  // After OK: the chosen drive's library index (-1 when the list was empty).
  int ChosenDrive() const;
  // The user asked to open an image file instead.
  bool WantsImage() const { return m_wantsImage; }
  QListWidget* List() const { return m_list; }

 private:
  QListWidget* m_list;
  bool m_wantsImage = false;
};
