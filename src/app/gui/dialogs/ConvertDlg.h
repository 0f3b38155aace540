// The progress dialog of a conversion job: the job's lines, the overall bar, the files being
// converted (one row each, with its percent) and Abort. Non-modal: it owns the job and ends it
// when it closes.
#pragma once
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

#include "pipeline/ConversionJob.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class ConvertDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDecodeDialogId = 3051;  // compressed files to WAV
  static constexpr int kEncodeDialogId = 3036;  // everything else goes through the job dialog
  static constexpr int kTickMs = 800;

  // Takes a job whose tasks are in the task list.
  ConvertDlg(std::unique_ptr<CConversionJob> job, bool decodeToWav, QWidget* parent);
  ~ConvertDlg() override;

  // On the GUI thread, once, when the job has ended (completed = not cancelled).
  std::function<void(bool completed)> onClosed;

  void Start();
  // Abort: stops the job (unfinished outputs are removed), waits for it and closes the dialog.
  void Cancel();
  CConversionJob& Job() { return *m_job; }
  // As the last tick showed them (for tests).
  QString Info1() const;
  int Percent() const;
  int RowsInFlight() const;

 protected:
  // Escape and the title bar's close button abort a running job; once it has ended they close.
  void reject() override {
    if (m_finishing)
      QDialog::reject();
    else
      Cancel();
  }
  void closeEvent(QCloseEvent* event) override;

 private:
  void Tick();
  void Finish();

  std::unique_ptr<CConversionJob> m_job;
  QTimer m_tick, m_watch;
  QLabel *m_info1, *m_info2, *m_info3;
  QProgressBar* m_bar;
  QTreeWidget* m_files;
  QPushButton* m_abort;
  bool m_finishing = false;
};
