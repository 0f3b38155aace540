// The sound card's playback output behind ISndStream: 16-bit PCM written in 16384-byte buffers to
// the sound server's default output. At most eight buffers are queued at the server (about 0.74 s
// of CD audio); Write waits while all eight are still to play.
//
// Write runs on the producer's thread; Pause, Resume, Flush and GetCurrentTime may come from any
// other thread and take effect at once (Flush also releases a Write that waits for room).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "streams/ISndStream.h"
#include "streams/PulseConnection.h"

class CPlayWavStream : public ISndStream {
 public:
  static constexpr uint32_t kBufferBytes = 16384;
  static constexpr int kBufferCount = 8;

  CPlayWavStream();
  ~CPlayWavStream() override;

  // Set m_nSampleRate and m_nChannels first. The name is ignored. False with LastError() when no
  // sound server is reachable or it refuses the stream; never waits longer than about 2 s.
  bool OpenStream(const std::string& name) override;
  // Unless aborted: plays out what was written (the last short buffer included), then closes.
  bool CloseStream() override;
  long Seek(long, int) override { return -1; }
  // Queues the bytes (the byte count); waits while eight buffers are queued, so while paused it
  // waits until Resume or Flush. 0 or less after Flush or when the server fails.
  long Write(const uint8_t* buffer, uint32_t bytes) override;
  // Aborts: drops everything queued; later writes fail and CloseStream returns at once.
  void Flush() override;
  // Holds playback where it is; what is queued stays and plays on Resume.
  void Pause() override;
  void Resume();
  bool IsPaused() const { return m_bPaused; }
  // Milliseconds of audio played since OpenStream.
  int64_t GetCurrentTime() override;

  const std::string& LastError() const { return m_pulse.Error(); }

 private:
  bool SendBuffer(bool wait);
  uint32_t BytesPerSecond() const { return uint32_t(m_nSampleRate) * uint32_t(m_nChannels) * 2; }

  const PlymSoundServer& Pa() const { return m_pulse.Pa(); }

  plym::CPulseConnection m_pulse;
  pa_stream* m_stream = nullptr;
  std::vector<uint8_t> m_fill;  // the buffer being filled
  uint32_t m_fillBytes = 0;
  bool m_bAborted = false;
  bool m_bPaused = false;
  bool m_bFailed = false;
  int64_t m_lastTimeMs = 0;
};
