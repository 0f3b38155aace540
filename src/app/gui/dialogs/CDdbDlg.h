// "Looking up the album online" (dialog 135): one CDDB operation runs on a lookup worker while the dialog shows
// its status line and protocol log and offers Cancel. Success closes the dialog; a failure leaves it
// open with the error status so that the log can be read. The same dialog, worded for MusicBrainz
// (no CDDB category), runs the MusicBrainz lookup; there a failure keeps the operation's last status,
// which says why.
#pragma once
#include <QDialog>

#include <memory>

#include "metadata/LookupWorker.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Which service the dialog speaks for.
enum class LookupService { Cddb, MusicBrainz };

class CDdbDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 135;

  CDdbDlg(CLookupWorker::Operation operation, QWidget* parent, LookupService service = LookupService::Cddb);
  ~CDdbDlg() override;
  // The operation's result (non-zero: success); 0 after Cancel.
  int Result() const { return m_result; }
  QString LogText() const;
  QString StatusText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void OnNotice(CLookupWorker::Notice notice, int result);

  std::unique_ptr<CLookupWorker> m_worker;
  QLabel* m_status;
  QPlainTextEdit* m_log;
  QComboBox* m_category;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  QString m_logText;
  LookupService m_service;
  int m_result = 0;
  bool m_started = false;
  bool m_done = false;
};

// Runs an operation behind the dialog; usable from any thread (a worker's call is carried out on
// the GUI thread and waited for). The lookup runner of the desktop program.
int RunLookupDialog(const CLookupWorker::Operation& operation, LookupService service = LookupService::Cddb);
