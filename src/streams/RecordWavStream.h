// The sound card's recording input behind ISndStream: 16-bit PCM captured from a sound-server source
// into a ring of 32 buffers of 16384 bytes (about 3 s of CD audio), so a slow encoder does not lose
// audio. The server delivers on its own thread; Read takes whole buffers on the consumer's thread.
//
// Use on one thread: set m_nChannels, m_nSampleRate and the device, OpenStream, Start, then Read
// until done, CloseStream.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "streams/ISndStream.h"
#include "streams/PulseConnection.h"

class RecordWavStream : public ISndStream {
 public:
  static constexpr uint32_t kBufferBytes = 16384;
  static constexpr int kBufferCount = 32;

  RecordWavStream();
  ~RecordWavStream() override;

  // Connects and creates the capture stream (not yet capturing). The name is ignored. False with
  // LastError() when no sound server is reachable or the device cannot be opened.
  bool OpenStream(const std::string& name) override;
  // Capture begins.
  bool Start();
  // Waits until `bytes` bytes (at most one buffer) are captured and copies them; the byte count,
  // 0 once the stream is closing, -1 when the server fails or stops delivering.
  long Read(uint8_t* buffer, uint32_t bytes) override;
  // Drops the next buffer's worth of audio (waits for it): capture runs on while a recording pauses.
  void Flush() override;
  bool CloseStream() override;

  // The device: a position in the list of ListRecordingDevices (0, the default, until set), or a
  // source's server name, which takes precedence.
  void SetDevice(int index) { m_nDevice = index; }
  int GetDevice() const { return m_nDevice; }
  void SetDeviceName(const std::string& name) { m_strDeviceName = name; }

  // Peak magnitude (0..32768) of each channel in the last buffer read; mono repeats channel 0.
  std::array<int, 2> LastLevels() const { return m_levels; }
  // Bytes the server delivered while the ring was full (lost because the consumer fell behind).
  uint64_t OverrunBytes() const { return m_overrunBytes; }
  const std::string& LastError() const { return m_pulse.Error(); }

 private:
  void TakeCaptured();  // on the server's thread: moves what the server delivered into the ring
  void Store(const uint8_t* data, size_t bytes);
  void CopyOut(uint8_t* out, uint32_t bytes);
  bool WaitForBytes(uint32_t bytes);

  const PlymSoundServer& Pa() const { return m_pulse.Pa(); }

  plym::CPulseConnection m_pulse;
  pa_stream* m_stream = nullptr;
  std::vector<uint8_t> m_ring;
  size_t m_readPos = 0;
  size_t m_filled = 0;
  bool m_bClosing = false;
  bool m_bFailed = false;
  int m_nDevice = 0;
  std::string m_strDeviceName;
  std::array<int, 2> m_levels{0, 0};
  uint64_t m_overrunBytes = 0;
};
