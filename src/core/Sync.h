// Small synchronisation helpers standing in for the events and semaphores of the original design.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plym {

// An event: manual-reset stays set until Reset; auto-reset releases one waiter and clears itself.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false)
      : m_manual(manualReset), m_set(initiallySet) {}
  void Set() {
    {
      std::lock_guard lock(m_mutex);
      m_set = true;
    }
    if (m_manual) m_cv.notify_all(); else m_cv.notify_one();
  }
  void Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
  }
  bool IsSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
  }
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_set; });
    if (!m_manual) m_set = false;
  }
  // True when the event was set within the time-out.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, timeout, [&] { return m_set; })) return false;
    if (!m_manual) m_set = false;
    return true;
  }

 private:
  bool m_manual;
  bool m_set;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
};

// A counting semaphore with a time-out on acquire.
class Semaphore {
 public:
  explicit Semaphore(long initial = 0) : m_count(initial) {}
  void Release(long n = 1) {
    {
      std::lock_guard lock(m_mutex);
      m_count += n;
    }
    m_cv.notify_all();
  }
  void Acquire() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_count > 0; });
    --m_count;
  }
  bool TryAcquireFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, timeout, [&] { return m_count > 0; })) return false;
    --m_count;
    return true;
  }

 private:
  long m_count;
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

// Maps the settings' thread priority -2..2 to nice +10, +5, 0, -5, -10 for the calling thread.
// A refused change (no privilege) is ignored.
void SetCurrentThreadPriority(int priority);
int NiceForPriority(int priority);

}  // namespace plym
