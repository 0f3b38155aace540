// A thin 16-bit PCM WAV file object over libsndfile, used by normalization and the WAV tools.
#pragma once
#include <sndfile.h>

#include <cstdint>
#include <string>

class CAudioFile {
 public:
  CAudioFile() = default;
  ~CAudioFile() { Close(); }
  CAudioFile(const CAudioFile&) = delete;
  CAudioFile& operator=(const CAudioFile&) = delete;

  bool OpenForRead(const std::string& fileName);
  // A new 16-bit PCM WAV file with the given rate and channels.
  bool OpenForWrite(const std::string& fileName, int sampleRate, int channels);
  // Byte counts in and out; reads 16-bit samples whatever the file's own encoding.
  long ReadSamples(int16_t* buffer, long bytes);
  // False when not every byte was written (for example a full disk).
  bool WriteSamples(const int16_t* buffer, long bytes);
  // False when the file could not be completed (a written file's header, on a full disk).
  bool Close();

  int SampleRate() const { return m_nSampleRate; }
  int Channels() const { return m_nChannels; }
  int BitsPerSample() const { return m_nBitsPerSample; }
  int64_t SamplesLeft() const { return m_nSamplesLeft; }

 private:
  SNDFILE* m_file = nullptr;
  int m_nSampleRate = 0;
  int m_nChannels = 0;
  int m_nBitsPerSample = 16;
  int64_t m_nSamplesLeft = 0;
};
