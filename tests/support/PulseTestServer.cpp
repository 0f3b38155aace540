/*
 * Runs the helper processes the audio tests need and the checks they make on recorded sound. Spawn
 * starts a program with stdin on /dev/null, stdout and stderr sent to files, and a copy of this
 * process's environment with chosen entries replaced. WaitChild polls for the child's end and
 * EndChild signals it, escalating to SIGKILL. PulseTestServer writes a startup script into its own
 * temporary folder, starts the daemon, waits until its socket accepts connections, and only then
 * points PULSE_SERVER at it. BackgroundProgram and SinkMonitor reuse Spawn for programs such as
 * parec, and the Pcm helpers work on interleaved 16-bit stereo samples.
 */
#include "support/PulseTestServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sndfile.h>

// Declared here so Spawn can copy the current environment entry by entry.
extern char** environ;

namespace plym::test {

namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& stdoutFile, const std::string& stderrFile) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& add : extraEnv) {
    // The key keeps its '=', so overriding "HOME=" removes an inherited "HOME=..." but not an
    // entry such as "HOMEDIR=...".
    const std::string key = add.substr(0, add.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    env.push_back(add);
  }
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for args[0]. On failure pid becomes -1, which callers test with "<=
  // 0".
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

bool CanConnect(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The struct was zeroed and at most size-1 bytes are copied, so the path always ends in a zero
  // byte; a longer path is cut short.
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  // A successful connect means the daemon is listening; the probe socket is closed at once.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Waits up to `timeoutMs` for the child to end; its status, or -1 when it still runs.
int WaitChild(pid_t pid, int timeoutMs) {
  // Checks every 10 ms, so a timeout of 0 checks exactly once and 5000 makes about 501 checks.
  for (int waited = 0;; waited += 10) {
    int status = 0;
    // A normal exit gives its code and a signal gives 128 + signal number, e.g. SIGKILL (9) gives
    // 137.
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (waited >= timeoutMs) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Sends `signal`, waits up to 5 s, then sends SIGKILL and waits another 5 s. It returns -1 only
// when the child outlives both waits.
int EndChild(pid_t pid, int signal) {
  kill(pid, signal);
  int status = WaitChild(pid, 5000);
  if (status < 0) {
    kill(pid, SIGKILL);
    status = WaitChild(pid, 5000);
  }
  return status;
}

}  // namespace

PulseTestServer::PulseTestServer() {
  // Leaving here keeps m_pid at -1, so Running() is false and the destructor does nothing.
  if (!HaveProgram("pulseaudio")) {
    m_problem = "pulseaudio is not installed";
    return;
  }
  // The socket lies inside this object's own temporary folder, so test processes running at the
  // same time never share one.
  const std::string dir = m_dir.path();
  const std::string socketPath = dir + "/native";
  // Only what the tests need: no configuration of the machine, no session bus, no hardware.
  WriteFile(dir + "/server.pa",
            std::string("load-module module-null-sink sink_name=") + kSinkName +
                " rate=44100 channels=2 format=s16le\n"
                "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socketPath + "\n"
                "set-default-sink " + kSinkName + "\n"
                "set-default-source " + kMonitorName + "\n");
  // The daemon runs as whoever runs the tests (root in CI): --system=no keeps it a private one.
  m_pid = Spawn({"pulseaudio", "--daemonize=no", "-n", "--system=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "--realtime=no", "--high-priority=no", "--log-target=stderr", "--log-level=error", "-F",
                 dir + "/server.pa"},
                {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "XDG_CONFIG_HOME=" + dir + "/config",
                 "XDG_STATE_HOME=" + dir + "/state", "PULSE_RUNTIME_PATH=" + dir + "/runtime",
                 "PULSE_STATE_PATH=" + dir + "/state", "DBUS_SESSION_BUS_ADDRESS=disabled:"},
                "/dev/null", dir + "/daemon.log");
  if (m_pid <= 0) {
    m_problem = "pulseaudio could not be started";
    return;
  }
  // Polls every 20 ms until the socket accepts. It gives up when the daemon has exited or after
  // about 10 s, and the daemon's log becomes the reason.
  for (int waited = 0; !CanConnect(socketPath); waited += 20) {
    if (WaitChild(m_pid, 0) >= 0 || waited > 10000) {
      // An exited child was already reaped by the WaitChild call above; only one still running is
      // killed.
      if (WaitChild(m_pid, 0) < 0) EndChild(m_pid, SIGKILL);
      m_pid = -1;
      m_problem = "pulseaudio did not start: " + ReadFile(dir + "/daemon.log");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m_address = "unix:" + socketPath;
  // The old value is saved only after a successful start, and that is also the only case the
  // destructor restores.
  if (const char* previous = std::getenv("PULSE_SERVER")) {
    m_hadPreviousServer = true;
    m_previousServer = previous;
  }
  setenv("PULSE_SERVER", m_address.c_str(), 1);
}

PulseTestServer::~PulseTestServer() {
  // A failed start never changed PULSE_SERVER, so there is nothing to undo.
  if (m_pid <= 0) return;
  if (m_hadPreviousServer) setenv("PULSE_SERVER", m_previousServer.c_str(), 1);
  else unsetenv("PULSE_SERVER");
  // SIGTERM asks the daemon to quit; EndChild falls back to SIGKILL if it does not.
  EndChild(m_pid, SIGTERM);
}

ScopedNoSoundServer::ScopedNoSoundServer() {
  if (const char* previous = std::getenv("PULSE_SERVER")) {
    m_hadPrevious = true;
    m_previous = previous;
  }
  // The socket path lies in a fresh, empty folder, so nothing listens there and clients fail to
  // connect.
  setenv("PULSE_SERVER", ("unix:" + m_dir / "no-server").c_str(), 1);
}

ScopedNoSoundServer::~ScopedNoSoundServer() {
  if (m_hadPrevious) setenv("PULSE_SERVER", m_previous.c_str(), 1);
  else unsetenv("PULSE_SERVER");
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, const std::string& stdoutFile) {
  // The environment is inherited unchanged, so the program follows any PULSE_SERVER a
  // PulseTestServer has set.
  m_pid = Spawn(argv, {}, stdoutFile, "/dev/null");
}

BackgroundProgram::~BackgroundProgram() { Stop(); }

// The status is kept in m_status, so repeated calls (and the destructor's call) return the same
// value without signalling again.
int BackgroundProgram::Stop() {
  if (m_pid > 0) {
    m_status = EndChild(m_pid, SIGINT);
    m_pid = -1;
  }
  return m_status;
}

// If the program has already ended, the status recorded then is returned. On timeout it is stopped
// with SIGINT; the stop's status stays in m_status, but -1 is returned.
int BackgroundProgram::Wait(int timeoutMs) {
  if (m_pid <= 0) return m_status;
  m_status = WaitChild(m_pid, timeoutMs);
  if (m_status >= 0) {
    m_pid = -1;
    return m_status;
  }
  Stop();
  return -1;
}

SinkMonitor::SinkMonitor(const std::string& rawFile)
    : m_program({"parec", "--device", PulseTestServer::kMonitorName, "--format=s16le", "--rate=44100",
                 "--channels=2", "--raw", "--latency-msec=20"},
                rawFile) {
  // The null sink renders silence while nothing plays, so a live monitor writes at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Ends when the file has bytes, when parec failed to start, or after 10 s; m_live stays false in
  // the last two cases.
  while (m_program.Started() && !m_live && std::chrono::steady_clock::now() < deadline) {
    struct stat st {};
    m_live = ::stat(rawFile.c_str(), &st) == 0 && st.st_size > 0;
    if (!m_live) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Pcm ReadRawPcm(const std::string& path) {
  const std::string bytes = ReadFile(path);
  // Two bytes per sample, so an odd trailing byte is dropped.
  Pcm pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

long FindFrames(const Pcm& haystack, const Pcm& needle) {
  if (needle.empty() || haystack.size() < needle.size()) return -1;
  // Stepping two samples at a time allows matches only at frame boundaries; a match at sample 6 is
  // reported as frame 3.
  for (size_t start = 0; start + needle.size() <= haystack.size(); start += 2)
    if (std::equal(needle.begin(), needle.end(), haystack.begin() + long(start))) return long(start / 2);
  return -1;
}

Pcm SineWave(int frames, double hz, int amplitude, int rate) {
  Pcm pcm(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    // Example: hz 441 at rate 44100 gives one period every 100 frames; both channels get the same
    // value.
    const auto v = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = v;
  }
  return pcm;
}

double ToneFrequency(const Pcm& stereo, int rate, size_t firstFrame, size_t frames) {
  long crossings = 0;
  // Only even indices, the left channel, are read. The loop stops early if the recording is
  // shorter than the stretch.
  for (size_t i = firstFrame + 1; i < firstFrame + frames && i * 2 < stereo.size(); ++i)
    if ((stereo[(i - 1) * 2] < 0) != (stereo[i * 2] < 0)) ++crossings;
  // Each cycle crosses zero twice. Example: 20 crossings in 1000 frames at 44100 Hz give 10
  // cycles, so 441 Hz.
  return crossings / 2.0 * rate / double(frames);
}

void WriteWav(const std::string& path, const Pcm& samples, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // If the file cannot be opened, nothing is written and the caller is not told.
  if (!f) return;
  // The count passed is in samples, not frames, so all interleaved values of every channel are
  // written.
  sf_write_short(f, samples.data(), sf_count_t(samples.size()));
  sf_close(f);
}

}  // namespace plym::test
