// Uncompressed and companded output through libsndfile: WAV, AIFF, AU and raw (ID 10), and the
// fixed 16-bit PCM WAV writer (ID -1) that copies a stream exactly.
#pragma once
#include <sndfile.h>

#include "encoders/Encode.h"

class CEncoderWAV : public CEncoder {
 public:
  CEncoderWAV();
  ~CEncoderWAV() override;

  int GetSettingsPage() override { return 3057; }
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override { return MIVU_OK; }

  // The libsndfile format word for the stored container (nUser2) and encoding (nUser1).
  static int FormatWord(int container, int encoding);
  // The extension for a container: wav, aiff, au, au, raw, raw.
  static const char* ContainerExtension(int container);

 protected:
  int OpenFile(const std::string& strFileName);

  SNDFILE* m_pSndFile = nullptr;
  SF_INFO m_wfInfo{};
};

class CEncoderWAVFixed : public CEncoderWAV {
 public:
  CEncoderWAVFixed();
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
};
