// "Found Inexact Match" (dialog 136): the user picks one of the matches a CDDB query offered. The
// same list, with its own title and columns, offers the MusicBrainz releases that hold the disc.
#pragma once
#include <QDialog>

#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

class MatchDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 136;
  // Rows as "category<TAB>title<TAB>disc ID".
  MatchDlg(const std::vector<std::string>& rows, QWidget* parent);
  // Rows of tab-separated cells under `columns`.
  MatchDlg(const std::string& title, const std::vector<std::string>& columns, const std::vector<std::string>& rows,
           QWidget* parent);
  // The chosen row (the first when none is selected), or -1 after Cancel.
  int Choice() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QTreeWidget* m_list;
  QPushButton* m_ok;
  bool m_cddbColumns = true;
};
