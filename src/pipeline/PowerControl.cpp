/*
 * Holds the process-wide power control behind a mutex, starting with one that runs "systemctl
 * poweroff" and waits for it. SetPowerControl swaps in another, such as a test double, and hands
 * back the one it replaced.
 */
#include "pipeline/PowerControl.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>

extern char** environ;

namespace {

class LogindPowerControl : public IPowerControl {
 public:
  bool PowerOff() override {
    char arg0[] = "systemctl", arg1[] = "poweroff";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // The request counts as accepted only when systemctl exited normally with status 0. A failed
    // spawn, a signal or a nonzero exit gives false.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

std::mutex g_mutex;
std::shared_ptr<IPowerControl> g_control = std::make_shared<LogindPowerControl>();

}  // namespace

IPowerControl& PowerControl() {
  std::lock_guard lock(g_mutex);
  return *g_control;
}

std::shared_ptr<IPowerControl> SetPowerControl(std::shared_ptr<IPowerControl> control) {
  std::lock_guard lock(g_mutex);
  auto previous = g_control;
  g_control = control ? std::move(control) : std::make_shared<LogindPowerControl>();
  return previous;
}
