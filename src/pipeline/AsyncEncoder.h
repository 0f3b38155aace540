// Runs an encoder on a thread of its own behind a FIFO, so reading the disc and encoding overlap.
// The producer blocks when fewer than a quarter of the slots are free and resumes once more than
// three quarters are free.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// Encodes one chunk of samples (16-bit values); 0 on success. The callable owns what it needs:
// after a forced stop it may outlive the caller.
using EncodeChunkFn = std::function<int(int16_t* samples, uint32_t count)>;

class CAsyncEncoder {
 public:
  static constexpr std::chrono::milliseconds kFinishTimeout{100000};

  CAsyncEncoder(EncodeChunkFn encode, const std::atomic<int>& abortFlag, uint32_t chunkSize, uint32_t slotCount,
                std::chrono::milliseconds finishTimeout = kFinishTimeout);
  ~CAsyncEncoder();
  CAsyncEncoder(const CAsyncEncoder&) = delete;
  CAsyncEncoder& operator=(const CAsyncEncoder&) = delete;

  // Queues `count` samples; returns the last encoder result (non-zero: an earlier chunk failed).
  int Write(const int16_t* samples, uint32_t count);
  // Announces the end of data and waits for the queue to drain. False when the encoder did not
  // finish within the time-out: the encoder thread is then left to end on its own and never
  // touches the encoder, the queue or the job again once its current chunk returns.
  bool WaitForFinished();
  int LastResult() const;

  struct State;

 private:
  std::shared_ptr<State> m_state;
  std::thread m_thread;
  std::chrono::milliseconds m_finishTimeout;
};
