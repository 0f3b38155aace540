// "Compare two files" (dialog 151): compares two audio files sample by sample on a worker, with a
// progress bar, and shows whether they are identical or where they first differ.
#pragma once
#include <QDialog>

#include <atomic>
#include <thread>

#include "models/CompareFiles.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CompareDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 151;
  explicit CompareDlg(QWidget* parent);
  ~CompareDlg() override;

  void SetFiles(const QString& a, const QString& b);
  // Starts the comparison; `finished` is emitted with the result text.
  void Compare();
  QString ResultText() const;
  bool Running() const { return m_worker.joinable(); }

 signals:
  void finished();

 protected:
  void reject() override;

 private:
  void Browse(QLineEdit* edit);
  void Done(const CompareResult& result);
  void Stop();

  QLineEdit *m_fileA, *m_fileB;
  QPushButton* m_compare;
  QProgressBar* m_progress;
  QLabel* m_result;
  std::thread m_worker;
  std::atomic<bool> m_cancel{false};
};
