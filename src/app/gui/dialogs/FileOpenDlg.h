// The multi-file selection dialog of the conversion and RIFF-WAV commands (dialog 611): a folder,
// "Look in subfolders", the listed files in five sortable columns, the option boxes the command
// shows, the folder the outputs go to (conversions), and Select All / Open / Cancel. Enter in a
// folder field goes to that folder; it never starts the command. The rules live in CFileOpenModel.
#pragma once
#include <QDialog>

#include <functional>

#include "models/FileOpenModel.h"

class FolderField;
class QCheckBox;
class QLineEdit;
class QTreeWidget;

class FileOpenDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 611;

  // `caption` is the text of the Open button's command ("Convert"); `settings`, when given, runs
  // behind the "Settings" button.
  FileOpenDlg(CFileOpenModel& model, const QString& caption, QWidget* parent,
              std::function<void()> settings = {});

  QTreeWidget* List() const { return m_list; }
  QLineEdit* DirectoryEdit() const { return m_directory; }
  FolderField* OutputField() const { return m_output; }
  // "Open": hands the selected rows to the model and closes with OK.
  void OpenSelected();

 private:
  void Fill();

  CFileOpenModel& m_model;
  FolderField *m_folder, *m_output;
  QLineEdit* m_directory;
  QCheckBox* m_recursive;
  QTreeWidget* m_list;
  QCheckBox *m_normalize, *m_delete, *m_riffWav, *m_keepLayout;
};
