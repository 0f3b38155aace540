// "Auto-Detection Results": the drive auto-detection runs on its worker while the list fills with
// one row per combination tried. OK stores the chosen row's drive table, Close puts the drive's
// record back, Abort stops the probe. "Detect Read Offset" (once the probe is done) finds the drive's
// read offset with the chosen row's read mode.
#pragma once
#include <QDialog>

#include <memory>
#include <optional>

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
  // The read offset chosen with "Detect Read Offset" (with the chosen row's read mode), if any.
  std::optional<int> DetectedOffset() const { return m_offset; }

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowRows();
  void DetectOffset();

  std::unique_ptr<plym::settings::CAutoDetectModel> m_model;
  QTreeWidget* m_list;
  QLabel* m_status;
  QPushButton* m_ok;
  QPushButton* m_abort;
  QPushButton* m_detect;
  CDreloLibrary& m_lib;
  std::optional<int> m_offset;
  bool m_started = false;
  bool m_closed = false;  // OK stored the table, or Close restored the record
};
