/*
 * A ring of kBuffers fixed-size buffers guarded by one mutex and one condition variable. Write
 * fills the buffer at m_writeIndex, and Read drains the buffer at m_readIndex, over several calls
 * when m_readOffset says part of it is left. m_free counts the empty buffers. Every change
 * notifies all waiters, and m_end releases both sides.
 */
#include "streams/PluginFifo.h"

#include <algorithm>
#include <cstring>
#include <thread>

void CPluginFifo::Reset() {
  {
    std::lock_guard lock(m_lock);
    m_free = kBuffers;
    m_writeIndex = m_readIndex = 0;
    m_readOffset = 0;
    m_bytesHeld = 0;
  }
  m_changed.notify_all();
}

int CPluginFifo::Write(const uint8_t* data, uint32_t length) {
  if (length == 0) return Ended() ? 1 : 0;
  do {
    uint32_t n = std::min(length, kBufferBytes);
    {
      std::unique_lock lock(m_lock);
      // A write needs two free buffers and uses one, so at most 31 of the 32 buffers are ever
      // filled.
      m_changed.wait(lock, [&] { return m_free >= 2 || m_end; });
      if (m_free < 2) return 1;  // ended while full
      Buffer& b = m_buffers[size_t(m_writeIndex)];
      if (n > 0) std::memcpy(b.data.data(), data, n);
      b.length = n;
      m_writeIndex = (m_writeIndex + 1) % kBuffers;
      --m_free;
      // Buffers filled after the end are not counted as held; the min in Read keeps the count from
      // wrapping below zero.
      if (!m_end) m_bytesHeld += n;
    }
    m_changed.notify_all();
    data += n;
    length -= n;
  } while (length > 0);
  // Let the reader run before the decoder fills the next buffer.
  std::this_thread::yield();
  return 0;
}

long CPluginFifo::Read(uint8_t* out, uint32_t bytes) {
  long copied = 0;
  {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_free < kBuffers || m_end; });
    if (m_free == kBuffers) return 0;  // ended and empty
    Buffer& b = m_buffers[size_t(m_readIndex)];
    // Example: from an 8200-byte buffer, reads of 4096 bytes get 4096, then 4096, then 8. Only the
    // third read frees the buffer and moves on to the next one.
    uint32_t n = std::min(bytes, b.length - m_readOffset);
    std::memcpy(out, b.data.data() + m_readOffset, n);
    copied = long(n);
    m_readOffset += n;
    m_bytesHeld -= std::min(m_bytesHeld, n);
    if (m_readOffset < b.length) return copied;  // the caller's buffer was smaller
    m_readOffset = 0;
    m_readIndex = (m_readIndex + 1) % kBuffers;
    ++m_free;
  }
  m_changed.notify_all();
  return copied;
}

void CPluginFifo::SetEnd() {
  {
    std::lock_guard lock(m_lock);
    m_end = true;
  }
  m_changed.notify_all();
}

void CPluginFifo::ClearEnd() {
  std::lock_guard lock(m_lock);
  m_end = false;
}

bool CPluginFifo::Ended() const {
  std::lock_guard lock(m_lock);
  return m_end;
}

int CPluginFifo::FreeBuffers() const {
  std::lock_guard lock(m_lock);
  return m_free;
}

uint32_t CPluginFifo::BytesHeld() const {
  std::lock_guard lock(m_lock);
  return m_bytesHeld;
}

bool CPluginFifo::NotFull() const { return FreeBuffers() >= 2; }
bool CPluginFifo::NotEmpty() const { return FreeBuffers() < kBuffers; }
