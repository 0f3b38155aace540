// The words a job's worker shares with the front end: progress, jitter, peak, factor, abort. Each
// is a single atomic word, read without the display lock.
#pragma once
#include <atomic>
#include <cstdint>

struct JobSignals {
  std::atomic<int> percent{0};          // of the current step, 0..100
  std::atomic<int> abort{0};            // stop after the current operation
  std::atomic<int> jitterErrors{0};
  std::atomic<int> jitterPosition{50};  // 0..100
  std::atomic<bool> restartEstimator{false};
  std::atomic<int> peakValue{0};        // of the current task
  std::atomic<double> normFactor{1.0};  // of the current task
  // The same abort request in the forms the CD library and the external encoders poll. The
  // library's word crosses a C interface as a plain int32_t; both sides access it atomically.
  alignas(std::atomic_ref<int32_t>::required_alignment) int32_t libraryAbort = 0;
  std::atomic<bool> abortRequested{false};

  void Abort() {
    abort = 1;
    std::atomic_ref<int32_t>(libraryAbort).store(1);
    abortRequested = true;
  }
  void ClearAbort() {
    abort = 0;
    std::atomic_ref<int32_t>(libraryAbort).store(0);
    abortRequested = false;
  }
};
