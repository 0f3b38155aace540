/*
 * Runs an external program in a process group of its own. Its standard input comes from a pipe or
 * from /dev/null, and its standard output and error are merged into one non-blocking pipe. Start
 * spawns it, Write feeds input while reading output so neither side blocks the other, and
 * CloseInput ends the input. Wait or Terminate ends the program and Reap collects its status.
 * Output is read whenever a call polls, only the newest kTailBytes are kept, and OutputTail gives
 * the last lines of that. Succeeded and DescribeEnd report the status only after Reap.
 */
#include "encoders/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// Output beyond the last 8192 bytes is dropped, and OutputTail shows at most the last 10 lines of
// what remains.
constexpr size_t kTailBytes = 8192;
constexpr size_t kTailLines = 10;
constexpr int kPollStepMs = 100;

std::string ErrnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return int(syscall(SYS_pidfd_open, pid, 0));
#else
  // Without the call, WaitFor falls back to short timed polls.
  return -1;
#endif
}

// The nice value of a priority class, relative to the process's own.
int NiceFor(CChildProcess::Priority priority) {
  // getpriority may rightly return -1, so only errno tells a failure, and a failure counts as nice
  // 0.
  errno = 0;
  int base = getpriority(PRIO_PROCESS, id_t(getpid()));
  if (errno) base = 0;
  int nice = base;
  switch (priority) {
    // Idle is always the lowest priority. High and RealTime go 5 and 10 below the process's own
    // value, so base 0 gives -5 and -10.
    case CChildProcess::Priority::Idle: nice = 19; break;
    case CChildProcess::Priority::Normal: break;
    case CChildProcess::Priority::High: nice = base - 5; break;
    case CChildProcess::Priority::RealTime: nice = base - 10; break;
  }
  // The result is kept within the nice range of -20 to 19.
  return std::clamp(nice, -20, 19);
}

// Blocks SIGPIPE in this thread while it writes to the program, so a program that stops reading
// gives EPIPE instead of ending this process; a SIGPIPE raised meanwhile is consumed.
class ScopedSigpipeBlock {
 public:
  ScopedSigpipeBlock() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
  }
  ~ScopedSigpipeBlock() {
    timespec zero{};
    // A zero timeout takes each pending SIGPIPE without waiting, so restoring the mask cannot
    // deliver one.
    while (sigtimedwait(&m_pipe, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }

 private:
  sigset_t m_pipe, m_old;
};

}  // namespace

CChildProcess::Priority CChildProcess::PriorityClass(int threadPriority) {
  switch (threadPriority) {
    case 1:
    case 2: return Priority::High;
    case 15: return Priority::RealTime;
    case -15:
    case -2:
    case -1: return Priority::Idle;
    default: return Priority::Normal;
  }
}

CChildProcess::CChildProcess(std::vector<std::string> argv, Priority priority, bool stdinPipe)
    : m_argv(std::move(argv)), m_priority(priority), m_stdinPipe(stdinPipe) {}

CChildProcess::~CChildProcess() {
  // A program still running when the object goes is ended before its descriptors close.
  if (Running()) Terminate();
  CloseFd(m_inFd);
  CloseFd(m_outFd);
  CloseFd(m_pidFd);
}

void CChildProcess::CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool CChildProcess::Start() {
  if (m_argv.empty() || m_argv[0].empty()) {
    m_error = "no program given";
    return false;
  }
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  // All descriptors are close-on-exec, so the child gets only what the dup2 actions place on 0, 1
  // and 2. Without an input pipe, in[1] stays -1 and Write reports the input closed.
  if (m_stdinPipe ? pipe2(in, O_CLOEXEC) != 0 : (in[0] = open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0) {
    m_error = ErrnoText("standard input", errno);
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    m_error = ErrnoText("output pipe", errno);
    for (int fd : in)
      if (fd >= 0) close(fd);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // Standard error goes into the same pipe as standard output, so the tail holds both in the order
  // they were written.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A process group of its own, so an abort reaches whatever the program starts; default signal
  // handling and an empty mask, whatever this thread has blocked or ignored.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (std::string& arg : m_argv) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // A name without '/' is searched on PATH by posix_spawnp; anything else is used as a path.
  const bool bareName = m_argv[0].find('/') == std::string::npos;
  pid_t pid = -1;
  int err = bareName ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                     : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's ends are closed here, so the output pipe reaches end of file once every process
  // holding its write end has exited.
  close(in[0]);
  close(out[1]);
  // posix_spawn returns the error instead of setting errno.
  if (err != 0) {
    m_error = ErrnoText(m_argv[0].c_str(), err);
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    return false;
  }
  m_pid = pid;
  m_reaped = false;
  m_inFd = in[1];
  m_outFd = out[0];
  m_pidFd = OpenPidFd(pid);
  // Non-blocking ends let DrainOutput and Write return instead of stalling on a silent or full
  // pipe.
  fcntl(m_outFd, F_SETFL, fcntl(m_outFd, F_GETFL) | O_NONBLOCK);
  if (m_inFd >= 0) fcntl(m_inFd, F_SETFL, fcntl(m_inFd, F_GETFL) | O_NONBLOCK);
  // A refused change (a higher priority without the right to it) leaves the inherited one.
  setpriority(PRIO_PROCESS, id_t(pid), NiceFor(m_priority));
  return true;
}

bool CChildProcess::DrainOutput() {
  char buffer[16384];
  while (m_outFd >= 0) {
    ssize_t n = read(m_outFd, buffer, sizeof buffer);
    if (n > 0) {
      m_tail.append(buffer, size_t(n));
      // Keeps the newest kTailBytes: after 10000 bytes, only the last 8192 remain.
      if (m_tail.size() > kTailBytes) m_tail.erase(0, m_tail.size() - kTailBytes);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the pipe is open with nothing to read now, giving true. End of file or an error
    // closes the pipe, and the loop then ends with false.
    if (n < 0 && errno == EAGAIN) return true;
    CloseFd(m_outFd);  // end of output (or an error, which ends it too)
  }
  return false;
}

bool CChildProcess::Write(const void* data, size_t bytes, const std::atomic<bool>* abort) {
  if (m_inFd < 0) {
    m_error = "the program's input is closed";
    return false;
  }
  ScopedSigpipeBlock block;
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    if (abort && *abort) {
      m_error = "aborted";
      return false;
    }
    // Output is read while input waits, so a program blocked on a full output pipe cannot stall
    // this write. Once the output closes, the count leaves its entry out.
    pollfd fds[2] = {{m_inFd, POLLOUT, 0}, {m_outFd, POLLIN, 0}};
    int n = poll(fds, m_outFd >= 0 ? 2 : 1, kPollStepMs);
    if (n < 0 && errno != EINTR) {
      m_error = ErrnoText("poll", errno);
      return false;
    }
    // A timeout or EINTR goes round again, which checks abort every 100 ms.
    if (n <= 0) continue;
    if (fds[1].revents) DrainOutput();
    if (fds[0].revents & (POLLERR | POLLHUP)) {
      m_error = "the program stopped reading its input";
      return false;
    }
    if (!(fds[0].revents & POLLOUT)) continue;
    // A partial write advances p, and the rest is written on a later round.
    ssize_t written = write(m_inFd, p, bytes);
    if (written < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      m_error = errno == EPIPE ? "the program stopped reading its input" : ErrnoText("write", errno);
      return false;
    }
    p += written;
    bytes -= size_t(written);
  }
  return true;
}

void CChildProcess::CloseInput() { CloseFd(m_inFd); }

bool CChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  if (m_pid <= 0 || m_reaped) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    siginfo_t info{};
    // Ended yet? WNOWAIT leaves the program a zombie, so its process group stays reserved until
    // Reap; a signal to the group can never reach a stranger.
    if (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid) {
      DrainOutput();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // poll skips a negative descriptor, so a missing pidfd or a closed output simply drops out. A
    // readable pidfd means the program ended.
    pollfd fds[2] = {{m_pidFd, POLLIN, 0}, {m_outFd, POLLIN, 0}};
    // Without a process descriptor the end is checked every 20 ms.
    int step = int(std::min<long>(left.count(), m_pidFd >= 0 ? kPollStepMs : 20));
    if (poll(fds, 2, step) > 0 && fds[1].revents) DrainOutput();
  }
}

void CChildProcess::Reap() {
  if (m_pid <= 0 || m_reaped) return;
  // Retried on EINTR; the status ends up in m_waitStatus.
  while (waitpid(m_pid, &m_waitStatus, 0) < 0 && errno == EINTR) {
  }
  m_reaped = true;
  CloseFd(m_pidFd);
}

bool CChildProcess::Wait(const std::atomic<bool>* abort) {
  // Abort is checked between waits of 100 ms.
  while (!WaitFor(std::chrono::milliseconds(kPollStepMs))) {
    if (abort && *abort) {
      Terminate();
      return false;
    }
  }
  // What the program left running in its group goes with it.
  kill(-m_pid, SIGKILL);
  Reap();
  return true;
}

void CChildProcess::Terminate(std::chrono::milliseconds grace) {
  if (!Running()) return;
  // Input is closed first so a program waiting on it sees the end, and then the whole group gets
  // SIGTERM.
  CloseFd(m_inFd);
  kill(-m_pid, SIGTERM);
  if (!WaitFor(grace)) {
    kill(-m_pid, SIGKILL);
    // After SIGKILL the wait is expected to end soon, and the hour only bounds it.
    WaitFor(std::chrono::hours(1));
  }
  // A last SIGKILL to the group catches what the program left behind before Reap releases it.
  kill(-m_pid, SIGKILL);
  Reap();
}

// A program ended by a signal, or not yet reaped, never counts as success.
bool CChildProcess::Succeeded() const { return m_reaped && WIFEXITED(m_waitStatus) && WEXITSTATUS(m_waitStatus) == 0; }

std::string CChildProcess::DescribeEnd() const {
  if (!m_reaped) return "still running";
  if (WIFEXITED(m_waitStatus)) return "exit status " + std::to_string(WEXITSTATUS(m_waitStatus));
  if (WIFSIGNALED(m_waitStatus)) {
    const int sig = WTERMSIG(m_waitStatus);
    const char* name = strsignal(sig);
    // For example "exit status 1", or "killed by signal 15" followed by the system's name for it.
    return "killed by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
  }
  return "ended";
}

std::string CChildProcess::OutputTail() const {
  // Progress lines end in carriage returns; each counts as a line of its own.
  std::vector<std::string> lines;
  std::string line;
  for (char c : m_tail) {
    if (c == '\n' || c == '\r') {
      // Lines of only spaces and tabs are dropped, so "50%\r\r\n" counts as one line.
      if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
  std::string text;
  for (size_t i = lines.size() > kTailLines ? lines.size() - kTailLines : 0; i < lines.size(); ++i)
    text += (text.empty() ? "" : "\n") + lines[i];
  return text;
}
