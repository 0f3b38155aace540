// The buffers between an input plug-in's decoding thread (Write) and the stream's reader (Read):
// 32 buffers of up to 8200 bytes, filled and emptied in turn. Write blocks while fewer than two
// buffers are free; Read blocks until a buffer is filled. Once the stream is ended, Read still
// hands out what is held and then answers 0, and a blocked Write returns 1.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CPluginFifo {
 public:
  static constexpr int kBuffers = 32;
  static constexpr uint32_t kBufferBytes = 8200;

  CPluginFifo() { Reset(); }
  CPluginFifo(const CPluginFifo&) = delete;
  CPluginFifo& operator=(const CPluginFifo&) = delete;

  // Empties the buffers (the end flag stays as it is).
  void Reset();
  // Plug-in side: 0 when the bytes were taken, 1 when the stream is ending. Writes longer than
  // one buffer fill several.
  int Write(const uint8_t* data, uint32_t length);
  // Reader side: copies the next filled buffer (up to `bytes`; the rest of that buffer comes with
  // the next call) and returns the bytes copied; 0 once the stream has ended and nothing is held.
  long Read(uint8_t* out, uint32_t bytes);

  void SetEnd();
  void ClearEnd();
  bool Ended() const;

  int FreeBuffers() const;
  uint32_t BytesHeld() const;
  // The two conditions writers and readers wait for.
  bool NotFull() const;   // at least two buffers are free
  bool NotEmpty() const;  // at least one buffer is filled

 private:
  struct Buffer {
    uint32_t length = 0;
    std::array<uint8_t, kBufferBytes> data;
  };

  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::array<Buffer, kBuffers> m_buffers;
  int m_writeIndex = 0;
  int m_readIndex = 0;
  uint32_t m_readOffset = 0;  // bytes of the current read buffer already handed out
  int m_free = kBuffers;
  uint32_t m_bytesHeld = 0;
  bool m_end = false;
};
