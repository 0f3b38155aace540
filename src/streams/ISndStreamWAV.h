// WAV (and every other libsndfile format) reader behind ISndStream.
#pragma once
#include <sndfile.h>

#include "streams/ISndStream.h"

class ISndStreamWAV : public ISndStream {
 public:
  ISndStreamWAV();
  ~ISndStreamWAV() override;

  bool OpenStream(const std::string& fileName) override;
  bool CloseStream() override;
  long Read(uint8_t* buffer, uint32_t bytes) override;
  int64_t GetTotalTime() override;
  int64_t GetCurrentTime() override;

 private:
  SNDFILE* m_file = nullptr;
  sf_count_t m_frames = 0;
  int64_t m_bytesDelivered = 0;
  int64_t m_totalBytes = 0;
};

// Bits per sample as the readers count them: 8, 24 or 32 for those PCM encodings, else 16.
int SndFileBitsPerSample(int format);
