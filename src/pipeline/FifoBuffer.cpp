/*
 * A fixed ring of sample slots passed from one producer thread to one consumer thread: Write fills
 * the slot at the write index, and Front plus Pop (or Read) drain the slot at the read index. Only
 * the free-slot count is shared, and it is changed under the mutex. Init must come before any
 * other call.
 */
#include "pipeline/FifoBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/Trace.h"

void CFifoBuffer::Init(uint32_t slotSize, uint32_t slotCount) {
  PLYM_TRACE0(TraceModule::AsyncEncoder, "CFifoBuffer::Init(%d,%d)\n", int(slotSize), int(slotCount));
  m_data.reset(new int16_t[size_t(slotSize) * slotCount]);
  m_lengths.assign(slotCount, 0);
  m_slotSize = slotSize;
  m_slots = slotCount;
  m_readIndex = m_writeIndex = 0;
  std::lock_guard lock(m_lock);
  m_free = slotCount;
}

void CFifoBuffer::DeInit() {
  m_data.reset();
  m_lengths = {};
  m_slots = m_slotSize = 0;
  std::lock_guard lock(m_lock);
  m_free = 0;
}

uint32_t CFifoBuffer::Write(const int16_t* samples, uint32_t count) {
  if (BuffersAvailable() == 0) return 0;
  // Longer input is cut to one slot; the caller must pass the returned count's remainder again.
  count = std::min(count, m_slotSize);
  std::memcpy(&m_data[size_t(m_writeIndex) * m_slotSize], samples, size_t(count) * sizeof(int16_t));
  m_lengths[m_writeIndex] = count;
  m_writeIndex = (m_writeIndex + 1) % m_slots;
  std::lock_guard lock(m_lock);
  // The count drops only after the copy, so the consumer never sees a half-written slot.
  --m_free;
  return count;
}

uint32_t CFifoBuffer::Read(int16_t* dest) {
  uint32_t count = 0;
  const int16_t* slot = Front(count);
  if (!slot) return 0;
  std::memcpy(dest, slot, size_t(count) * sizeof(int16_t));
  Pop();
  return count;
}

int16_t* CFifoBuffer::Front(uint32_t& count) {
  // All slots free means nothing is queued.
  if (BuffersAvailable() == m_slots) return nullptr;
  count = m_lengths[m_readIndex];
  return &m_data[size_t(m_readIndex) * m_slotSize];
}

void CFifoBuffer::Pop() {
  m_readIndex = (m_readIndex + 1) % m_slots;
  std::lock_guard lock(m_lock);
  // Freed only after the consumer is done, so the producer cannot overwrite a slot still in use
  // through Front's pointer.
  ++m_free;
}

uint32_t CFifoBuffer::BuffersAvailable() const {
  std::lock_guard lock(m_lock);
  return m_free;
}
