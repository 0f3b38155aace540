/*
 * Installs handlers for SIGINT and SIGTERM that record the signal and write one byte into a
 * non-blocking pipe. A watcher thread blocks on that pipe and calls the cancel function on its own
 * thread. The destructor restores the previous handlers, then wakes the watcher with a stop byte,
 * joins it and closes the pipe.
 */
#include "app/cli/CancelOnSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

constexpr int kSignals[2] = {SIGINT, SIGTERM};
constexpr char kSignalByte = 's', kStopByte = 'q';
std::atomic<int> g_wakeFd{-1};
std::atomic<int> g_lastSignal{0};

// errno is saved and restored because write may change it under the code the signal interrupted.
void OnSignal(int signo) {
  const int savedErrno = errno;
  CliNoteSignal(signo);
  if (const int fd = g_wakeFd.load(); fd >= 0) {
    const char byte = kSignalByte;
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

void CliNoteSignal(int signo) { g_lastSignal = signo; }

// For example, SIGTERM (15) gives 143; with no signal recorded, SIGINT is assumed and the result
// is 130.
int CliSignalExitStatus() {
  const int signo = g_lastSignal.load();
  return 128 + (signo > 0 ? signo : SIGINT);
}

CCancelOnSignal::CCancelOnSignal(std::function<void()> cancel) : m_cancel(std::move(cancel)) {
  if (pipe2(m_pipe, O_CLOEXEC) != 0) return;  // no pipe: the signals keep their previous meaning
  // A burst of signals must never block the handler: the watcher needs only one byte to wake.
  fcntl(m_pipe[1], F_SETFL, fcntl(m_pipe[1], F_GETFL) | O_NONBLOCK);
  g_wakeFd = m_pipe[1];
  m_watcher = std::thread([this] { Watch(); });
  m_installed = true;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the job's own reads and writes go on undisturbed
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &m_previous[i]);
}

CCancelOnSignal::~CCancelOnSignal() {
  if (m_installed)
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
  // This is cleared before the pipe closes, so a late signal writes nothing into a closed or
  // reused descriptor.
  g_wakeFd = -1;
  if (m_watcher.joinable()) {
    const char byte = kStopByte;
    // The write is retried until the stop byte is in the pipe, because otherwise join would wait
    // forever.
    while (write(m_pipe[1], &byte, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
    }
    m_watcher.join();
  }
  for (int fd : m_pipe)
    if (fd >= 0) close(fd);
}

void CCancelOnSignal::Watch() {
  for (;;) {
    char byte = 0;
    const ssize_t n = read(m_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    // A read of zero or an error other than EINTR also ends the watcher.
    if (n <= 0 || byte == kStopByte) return;
    // The exchange makes cancel run only for the first signal; bytes from later signals are read
    // and ignored.
    if (!m_signalled.exchange(true)) m_cancel();
  }
}
