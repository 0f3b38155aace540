// The callback object between the WMA reader SDK, which pushes decoded blocks from a thread of its
// own, and ISndStreamWMA::Read, which pulls: Read offers a buffer, OnSample fills it and hands it
// back. A block larger than the offered buffer is handed over in several reads.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "WmAudSDK.h"

class CWmaDecoder final : public IWMAudioReadCallback {
 public:
  CWmaDecoder();

  int32_t QueryInterface(const void* interfaceId, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;  // deletes the object at 0
  int32_t OnSample(const uint8_t* data, uint32_t bytes, uint32_t timeMs) override;
  int32_t OnStatus(int32_t status, int32_t result, const char16_t* parameter) override;

  // Loads the SDK, opens the file, reads its attributes, takes the output format into `format`
  // and starts the reader. 0 on success, else the failing result.
  int32_t Open(const std::string& fileName, uint8_t* format, uint32_t formatSize);
  // Stops the reader, releases it and unloads the SDK (before the last Release).
  void Shutdown();

  void OfferBuffer(uint8_t* buffer, uint32_t size);
  // Waits until the offered buffer was filled (its byte count) or the file ended or the reader
  // stopped (0).
  long WaitForData();

  uint32_t BytesCopied() const;
  bool EndOfFile() const;
  bool DataReady() const;
  int BitRate() const { return m_bitRate; }
  int64_t DurationMs() const { return m_durationMs; }
  int64_t SampleTime() const { return m_sampleTime; }

  void Seek(uint32_t milliseconds);
  void Stop();
  void Start();

 private:
  ~CWmaDecoder();
  int32_t ReadAttributes();

  std::atomic<uint32_t> m_refs{1};
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  uint8_t* m_target = nullptr;
  uint32_t m_targetSize = 0;
  bool m_offered = false;
  bool m_dataReady = false;
  bool m_end = false;
  bool m_stop = false;

  void* m_library = nullptr;
  IWMAudioReader* m_reader = nullptr;
  std::atomic<int64_t> m_durationMs{0};
  std::atomic<int> m_bitRate{0};
  std::atomic<int64_t> m_sampleTime{0};
};
