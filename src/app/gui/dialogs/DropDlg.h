// "Select options for dropped files" (dialog 144): what to do with files dropped on the window, and
// the folder the results go to.
#pragma once
#include <QDialog>

#include "models/ConversionCommands.h"

class FolderField;
class QCheckBox;

class DropDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 144;

  DropDlg(int fileCount, bool riffWav, bool deleteOriginal, const QString& outputFolder, QWidget* parent);

  DropChoice Choice() const { return m_choice; }
  bool RiffWav() const;
  bool DeleteOriginal() const;
  QString OutputFolder() const;
  FolderField* OutputField() const { return m_output; }
  // Presses the button of a choice (as the user does).
  void Choose(DropChoice choice);

 private:
  DropChoice m_choice = DropChoice::Cancel;
  QCheckBox *m_riffWav, *m_delete;
  FolderField* m_output;
};
