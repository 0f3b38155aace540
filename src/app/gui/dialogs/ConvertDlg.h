// The progress dialog of a conversion job: what it does now ("File 2 of 5 — converting"), the
// target, the whole job's bar and time left, the files being converted (one row each, with its
// percent) and Abort; at the end what happened and where the files are, with "Open Folder".
#pragma once
#include <memory>

#include "app/gui/dialogs/JobDialog.h"
#include "pipeline/ConversionJob.h"

class ElidedLabel;
class QLabel;
class QProgressBar;
class QTreeWidget;

class ConvertDlg : public JobDialog {
  Q_OBJECT
 public:
  static constexpr int kDecodeDialogId = 3051;  // compressed files to WAV
  static constexpr int kEncodeDialogId = 3036;  // everything else goes through the job dialog

  // Takes a job whose tasks are in the task list.
  ConvertDlg(std::unique_ptr<CConversionJob> job, bool decodeToWav, QWidget* parent);
  ~ConvertDlg() override;

  void Start();
  CConversionJob& Job() { return *m_job; }
  // As the last tick showed them (for tests).
  QString Info1() const;
  QString JobLine() const;
  int Percent() const;
  int RowsInFlight() const;

 private:
  void Refresh() override;
  void RequestJobCancel() override { m_job->RequestCancel(); }
  bool JobHasFinished() override { return m_job->WaitForFinished(std::chrono::milliseconds(0)); }
  bool CloseJob() override { return m_job->Close(); }
  JobResult Result(bool completed) override;
  double JobFraction() const override;

  std::unique_ptr<CConversionJob> m_job;
  bool m_decode;
  QLabel *m_info1, *m_info3;
  ElidedLabel* m_info2;
  QProgressBar* m_bar;
  QTreeWidget* m_files;
};
