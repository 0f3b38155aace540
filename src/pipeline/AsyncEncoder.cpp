#include "pipeline/AsyncEncoder.h"

#include <mutex>
#include <vector>

#include "core/Sync.h"
#include "core/Trace.h"
#include "pipeline/FifoBuffer.h"

struct CAsyncEncoder::State {
  CFifoBuffer fifo;
  plym::Event space;                   // auto-reset: many slots are free (or the thread ended)
  plym::Event data;                    // auto-reset: a slot was filled
  plym::Event exited{true, false};     // manual-reset: the thread has ended
  std::atomic<int> lastResult{0};
  std::atomic<bool> finishRequest{false};
  std::atomic<bool> running{true};
  EncodeChunkFn encode;
  uint32_t chunkSize = 0;
  uint32_t slots = 0;

  // The job's abort flag, dropped when the thread is forsaken after a time-out.
  std::mutex abortLock;
  const std::atomic<int>* abort = nullptr;
  bool forsaken = false;

  bool Stopping() {
    std::lock_guard lock(abortLock);
    return forsaken || (abort && *abort);
  }
  bool Forsaken() {
    std::lock_guard lock(abortLock);
    return forsaken;
  }
};

namespace {

void ThreadProc(std::shared_ptr<CAsyncEncoder::State> s) {
  while (!s->Stopping()) {
    uint32_t free = s->fifo.BuffersAvailable();
    if (free > s->slots * 3 / 4) s->space.Set();
    if (free < s->slots) {
      // Encoded where it lies: the slot stays ours until it is popped.
      uint32_t n = 0;
      int16_t* chunk = s->fifo.Front(n);
      if (!chunk) continue;
      int r = n ? s->encode(chunk, n) : 0;
      s->fifo.Pop();
      if (s->Forsaken()) break;
      s->lastResult = r;
      if (r != 0) break;
    } else {
      // The queue looked empty, but the last chunk may have come in since: the end is announced
      // after the last write, so once it is seen a second look at the queue is the truth.
      if (s->finishRequest) {
        if (s->fifo.BuffersAvailable() == s->slots) break;
        continue;
      }
      s->data.WaitFor(std::chrono::milliseconds(50));
    }
  }
  if (s->Forsaken()) return;
  s->running = false;
  // Releases a producer waiting for space, so an encoder error or an abort cannot strand it.
  s->space.Set();
  s->exited.Set();
}

}  // namespace

CAsyncEncoder::CAsyncEncoder(EncodeChunkFn encode, const std::atomic<int>& abortFlag, uint32_t chunkSize,
                             uint32_t slotCount, std::chrono::milliseconds finishTimeout)
    : m_state(std::make_shared<State>()), m_finishTimeout(finishTimeout) {
  m_state->encode = std::move(encode);
  m_state->abort = &abortFlag;
  m_state->chunkSize = chunkSize;
  m_state->slots = slotCount;
  m_state->fifo.Init(chunkSize, slotCount);
  m_thread = std::thread(ThreadProc, m_state);
  std::this_thread::yield();
}

CAsyncEncoder::~CAsyncEncoder() {
  if (m_thread.joinable()) {
    m_state->finishRequest = true;
    m_state->data.Set();
    m_thread.join();
  }
  // The queue is not freed here: a thread left behind after the time-out may still be inside a
  // chunk, and the shared state (queue included) goes with the last of the two owners.
}

int CAsyncEncoder::Write(const int16_t* samples, uint32_t count) {
  State& s = *m_state;
  if (!s.running || (s.abort && *s.abort) || count == 0) return s.lastResult;
  while (s.fifo.BuffersAvailable() < s.slots / 4) {
    if (!s.running || (s.abort && *s.abort)) return s.lastResult;
    s.space.Wait();
  }
  s.fifo.Write(samples, count);
  s.data.Set();
  return s.lastResult;
}

bool CAsyncEncoder::WaitForFinished() {
  State& s = *m_state;
  s.finishRequest = true;
  s.data.Set();
  if (!m_thread.joinable()) return true;
  if (s.exited.WaitFor(m_finishTimeout)) {
    m_thread.join();
    return true;
  }
  PLYM_TRACE0(TraceModule::AsyncEncoder, "CAsyncEncoder TimeOut!\n");
  {
    std::lock_guard lock(s.abortLock);
    s.forsaken = true;
    s.abort = nullptr;
  }
  m_thread.detach();
  return false;
}

int CAsyncEncoder::LastResult() const { return m_state->lastResult; }
