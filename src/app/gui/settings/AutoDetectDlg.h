// "Auto-Detection Results": the drive auto-detection runs on its worker while the list fills with
// one row per combination tried. OK stores the chosen row's drive table, Close puts the drive's
// record back, Abort stops the probe.
#pragma once
#include <QDialog>

#include <memory>

class CDreloLibrary;
class QPushButton;
class QTreeWidget;
class QLabel;

namespace plym::settings {
class CAutoDetectModel;
}

class AutoDetectDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 3042;
  AutoDetectDlg(CDreloLibrary& library, QWidget* parent);
  ~AutoDetectDlg() override;

  QTreeWidget* List() const { return m_list; }
  bool Finished() const;

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowRows();

  std::unique_ptr<plym::settings::CAutoDetectModel> m_model;
  QTreeWidget* m_list;
  QLabel* m_status;
  QPushButton* m_ok;
  QPushButton* m_abort;
  bool m_started = false;
  bool m_closed = false;  // OK stored the table, or Close restored the record
};
