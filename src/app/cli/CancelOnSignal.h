// Ctrl+C and SIGTERM turned into a cancel request the moment they arrive.
#pragma once
#include <csignal>

#include <atomic>
#include <functional>
#include <thread>

// Records the signal that stopped the run (async-signal-safe: handlers call it).
void CliNoteSignal(int signo);
// The exit status of a run that a signal (or a cancel) stopped: 128 + the signal, so 130 for
// Ctrl+C and 143 for SIGTERM; 130 when no signal was recorded.
int CliSignalExitStatus();

// While the object lives, SIGINT and SIGTERM call `cancel` on a thread of its own (the handler only
// writes a byte into a pipe, which that thread waits on), so a front end waiting for its job hears
// of the signal at once instead of at its next look. The previous handlers return with the object.
// One object at a time.
class CCancelOnSignal {
 public:
  explicit CCancelOnSignal(std::function<void()> cancel);
  ~CCancelOnSignal();
  CCancelOnSignal(const CCancelOnSignal&) = delete;
  CCancelOnSignal& operator=(const CCancelOnSignal&) = delete;

  // True once a signal arrived.
  bool Signalled() const { return m_signalled; }

 private:
  void Watch();

  std::function<void()> m_cancel;
  int m_pipe[2] = {-1, -1};
  std::atomic<bool> m_signalled{false};
  std::thread m_watcher;
  bool m_installed = false;
  struct sigaction m_previous[2] = {};  // SIGINT's and SIGTERM's, restored at the end
};
