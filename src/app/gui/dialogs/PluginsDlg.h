// "Configure Winamp Input Plugins" (dialog 170): the loaded input plug-ins with their About and
// Configure buttons.
#pragma once
#include <QDialog>

class QTreeWidget;

class PluginsDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 170;

  explicit PluginsDlg(QWidget* parent);
  QTreeWidget* List() const { return m_list; }

 private:
  // The selected row, or the first when none is selected.
  size_t Current() const;

  QTreeWidget* m_list;
};
