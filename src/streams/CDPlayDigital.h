// Digital CD playback: a worker reads the sectors through the CD reading library, as a rip does,
// and writes the samples to the sound card's output stream.
//
// The user-interface thread talks to the worker only through the stop and pause flags, the output
// stream's position, and Stop, which waits until the worker has ended.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "streams/PlayWavStream.h"

class CDreloLibrary;

class CCDPlayDigital {
 public:
  explicit CCDPlayDigital(CDreloLibrary& library);
  ~CCDPlayDigital();
  CCDPlayDigital(const CCDPlayDigital&) = delete;
  CCDPlayDigital& operator=(const CCDPlayDigital&) = delete;

  // Plays sectors first..last (both included). The output opens here, so a missing sound server
  // is reported at once: false with LastError(). A running play is stopped first.
  bool Play(int32_t first, int32_t last);
  // Ends the worker (after at most the chunk being read) and waits for it.
  void Stop();
  // 1 holds the output where it is; 0 continues.
  void Pause(bool pause);
  bool IsPlaying() const { return m_bPlaying; }
  // Milliseconds of audio played in the current run (paused time not counted).
  int64_t GetCurrentTimeMs() const;
  int GetCurrentTimeInSecs() const { return int(GetCurrentTimeMs() / 1000); }
  // The worker's result: 0 while playing and after a play that ended well, else 1.
  int Result() const { return m_nResult; }
  std::string LastError() const;

 private:
  void RipAndPlay();
  void SetError(const std::string& error);

  CDreloLibrary& m_lib;
  std::unique_ptr<CPlayWavStream> m_stream;  // replaced only while no worker runs
  std::thread m_thread;
  // Also the library's abort flag: a plain word across its C interface, accessed atomically.
  alignas(std::atomic_ref<int32_t>::required_alignment) int32_t m_stopFlag = 0;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bPause{false};
  std::atomic<bool> m_bPlaying{false};
  std::atomic<int> m_nResult{0};
  int32_t m_dwStart = 0, m_dwEnd = 0;
  int64_t m_expectedBytes = 0;
  std::atomic<int64_t> m_bytesWritten{0};
  mutable std::mutex m_errorMutex;
  std::string m_strError;
};
