/*
 * Clamps a priority to -2..2, maps it to nice +10 through -10, and applies that to the calling
 * thread alone.
 */
#include "core/Sync.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plym {

int NiceForPriority(int priority) {
  if (priority < -2) priority = -2;
  if (priority > 2) priority = 2;
  return -5 * priority;
}

void SetCurrentThreadPriority(int priority) {
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceForPriority(priority));
}

}  // namespace plym
