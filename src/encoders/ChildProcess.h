// Runs an external program from an argument vector, never through a shell: standard input from a
// pipe this process writes (or from /dev/null), standard output and error gathered into a short
// tail of their last lines for error reports, the priority of the ThreadPriority setting, and an
// end that the caller controls (wait, or SIGTERM then SIGKILL to the program's process group).
//
// One thread at a time uses an object; the writes and the waits poll an abort flag every 100 ms, so
// a program that stops reading or never ends holds a job only until the job is aborted.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

class CChildProcess {
 public:
  enum class Priority { Idle, Normal, High, RealTime };
  // The priority class of a ThreadPriority setting: 1 or 2 high, 15 real-time, -15, -2 or -1 idle,
  // anything else normal.
  static Priority PriorityClass(int threadPriority);

  static constexpr std::chrono::milliseconds kTerminateGrace{500};

  // argv[0] is the program: a path, or a bare name looked up on PATH.
  CChildProcess(std::vector<std::string> argv, Priority priority, bool stdinPipe);
  // A program still running is terminated.
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // False when the program cannot be started; Error() says why.
  bool Start();
  bool Running() const { return m_pid > 0 && !m_reaped; }
  pid_t Pid() const { return m_pid; }

  // Writes all bytes to the program's standard input. False when the program stopped reading
  // (it closed its input or ended) or when `abort` became true; Error() says which.
  bool Write(const void* data, size_t bytes, const std::atomic<bool>* abort);
  // Closes standard input: the program sees the end of its data.
  void CloseInput();
  // Waits until the program ends. False when `abort` became true first: the program is then
  // terminated.
  bool Wait(const std::atomic<bool>* abort);
  // SIGTERM to the program and everything it started; SIGKILL after the grace period.
  void Terminate(std::chrono::milliseconds grace = kTerminateGrace);

  // After the end: exited with status 0.
  bool Succeeded() const;
  // "exit status N" or "killed by signal N (name)".
  std::string DescribeEnd() const;
  // The last lines the program wrote to its standard output and error.
  std::string OutputTail() const;
  const std::string& Error() const { return m_error; }
  const std::vector<std::string>& Argv() const { return m_argv; }

 private:
  // Moves what the program wrote into the tail; false at its end of output.
  bool DrainOutput();
  // Waits up to `timeout` for the program to end (reading its output meanwhile); true when it did.
  bool WaitFor(std::chrono::milliseconds timeout);
  void Reap();
  void CloseFd(int& fd);

  std::vector<std::string> m_argv;
  Priority m_priority;
  bool m_stdinPipe;
  pid_t m_pid = -1;
  int m_pidFd = -1;
  int m_inFd = -1;
  int m_outFd = -1;
  bool m_reaped = false;
  int m_waitStatus = 0;
  std::string m_tail;
  std::string m_error;
};
