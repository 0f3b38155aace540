// A ring of equal slots of 16-bit samples between one producer and one consumer. Each index is
// touched by one side only; the free-slot counter, read by both, changes under the lock.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CFifoBuffer {
 public:
  void Init(uint32_t slotSize, uint32_t slotCount);
  void DeInit();
  // Copies `count` samples (at most a slot) into the next slot; 0 without copying when full.
  uint32_t Write(const int16_t* samples, uint32_t count);
  // Copies the next slot into `dest` (room for a slot); 0 when empty.
  uint32_t Read(int16_t* dest);
  // The next slot in place, for the consumer alone until Pop (nullptr when empty): no copy.
  int16_t* Front(uint32_t& count);
  void Pop();
  uint32_t BuffersAvailable() const;
  uint32_t Slots() const { return m_slots; }
  uint32_t SlotSize() const { return m_slotSize; }

 private:
  std::unique_ptr<int16_t[]> m_data;  // not cleared: only slots written are ever read
  std::vector<uint32_t> m_lengths;
  uint32_t m_readIndex = 0;
  uint32_t m_writeIndex = 0;
  uint32_t m_slots = 0;
  uint32_t m_slotSize = 0;
  uint32_t m_free = 0;
  mutable std::mutex m_lock;
};
