// Reads Windows Media Audio files through the WMA reader SDK (WmAudSDK.so).
#pragma once
#include "streams/ISndStream.h"

class CWmaDecoder;

class ISndStreamWMA : public ISndStream {
 public:
  ISndStreamWMA();
  ~ISndStreamWMA() override;

  bool OpenStream(const std::string& fileName) override;
  bool CloseStream() override;
  // kSeekPercent (0..99) or kSeekMilliseconds; returns the position in milliseconds.
  long Seek(long position, int kind) override;
  long Read(uint8_t* buffer, uint32_t bytes) override;
  int64_t GetTotalTime() override;
  int64_t GetCurrentTime() override;

 private:
  void Destroy();
  CWmaDecoder* m_decoder = nullptr;
};
