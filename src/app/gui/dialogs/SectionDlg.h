// "Record partial tracks" (dialog 1537): one section of the disc, from a position in a start track to
// a position in a stop track, into one file.
#pragma once
#include <QDialog>

#include "models/SectionModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class SectionDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 1537;
  // Edits `model`; on OK it holds the section.
  SectionDlg(CSectionModel& model, QWidget* parent);
  QString InfoLine() const;

  void accept() override;

 private:
  struct Position {
    QComboBox* track;
    QSpinBox *minutes, *seconds, *frames;
  };
  Position MakePosition(int firstId);
  void ShowModel();
  void ReadPositions();

  CSectionModel& m_model;
  QComboBox* m_type;
  QLineEdit* m_name;
  Position m_from, m_to;
  QLabel* m_info;
  bool m_filling = false;
};
