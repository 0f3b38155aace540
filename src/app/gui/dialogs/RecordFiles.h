// "Record from Analog Input" (dialog 3061): records a sound input into a WAV or compressed file.
// A thin view over CRecordDialogModel; a 200 ms timer shows the time, the levels and the buttons.
#pragma once
#include <QDialog>

#include "models/RecordDialogModel.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

class RecordFiles : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 3061;
  explicit RecordFiles(QWidget* parent);

  CRecordDialogModel& Model() { return m_model; }
  QString StatusText() const;
  // Closing (Cancel, the window's close button, Escape) stops a recording and keeps the choices.
  void reject() override;

 private:
  void ShowModel();
  void ReadControls();
  void OnRecord();
  void OnTimer();
  void UpdateButtons();

  CRecordDialogModel m_model;
  QComboBox *m_rate, *m_device, *m_type;
  QButtonGroup *m_channels, *m_length;
  QSpinBox *m_seconds, *m_seqNr;
  QLineEdit *m_folder, *m_name;
  QCheckBox* m_addSeqNr;
  QLabel* m_status;
  QProgressBar *m_left, *m_right;
  QPushButton *m_record, *m_pause, *m_stop;
  QTimer* m_timer;
};
