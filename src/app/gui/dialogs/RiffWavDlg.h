// The progress dialogs of the RIFF-WAV commands: "Convert MP3 to RIFF-WAV" (dialog 134) and "Strip
// RIFF-WAV header from MPEG file(s)" (dialog 3059). One file per 100 ms tick; Cancel takes effect
// between two files.
#pragma once
#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;

class RiffWavDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kAddDialogId = 134;
  static constexpr int kStripDialogId = 3059;

  RiffWavDlg(bool add, std::vector<std::string> files, bool deleteOriginal, QWidget* parent);

  // On the GUI thread, once, when the dialog closes.
  std::function<void()> onClosed;

  void Start() { m_timer.start(100); }
  int Done() const { return m_next; }
  int Failed() const { return m_failed; }

 protected:
  void done(int result) override;

 private:
  void Step();

  bool m_add;
  std::vector<std::string> m_files;
  bool m_deleteOriginal;
  int m_next = 0, m_failed = 0;
  bool m_closed = false;
  QTimer m_timer;
  QLabel* m_file;
  QProgressBar* m_bar;
};
