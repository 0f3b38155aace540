// "Detect Read Offset": runs the read-offset detection on the disc in the drive, shows its steps,
// then lists the offsets found; "Use Offset" hands the chosen one back, Cancel stops the detection
// at its next step.
#pragma once
#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

class CDreloLibrary;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace plym::settings {
class CReadOffsetDetectModel;
}

class ReadOffsetDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 3043;
  ReadOffsetDlg(CDreloLibrary& library, QWidget* parent);
  ~ReadOffsetDlg() override;

  // After OK: the offset chosen.
  std::optional<int> Chosen() const { return m_chosen; }
  QListWidget* List() const { return m_list; }
  bool Finished() const;

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Poll();

  std::unique_ptr<plym::settings::CReadOffsetDetectModel> m_model;
  QLabel* m_step;
  QProgressBar* m_progress;
  QListWidget* m_list;
  QLabel* m_result;
  QPushButton* m_ok;
  QTimer* m_timer;
  std::vector<int> m_offsets;  // of the list's rows
  std::optional<int> m_chosen;
  bool m_started = false;
  bool m_shown = false;  // the report is in the list
};
