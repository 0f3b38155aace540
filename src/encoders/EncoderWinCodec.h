// MP3 through the codec manager (ID 2): PCM converted by the chosen driver and format, the bytes
// written as they come.
//
// Settings: strUser1 the driver (a text its long name contains), strUser2 the format (a text its
// name contains; its leading number is nBitRate, "Mono" in it makes nMode 3), nUser1 1 for the
// driver's high-quality (non-real-time) conversion.
#pragma once
#include "encoders/AcmCodec.h"
#include "encoders/Encode.h"

class CEncoderWinCodec : public CEncoder {
 public:
  int InitEncoder(CEncoderTask* pTask) override { return CEncoder::InitEncoder(pTask); }
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override { return BaseDeInitEncoder(); }

  const CAcmConversion& Conversion() const { return m_conversion; }

 protected:
  explicit CEncoderWinCodec(int formatTag) : m_nFormatTag(formatTag) {}

 private:
  int WriteOutput(uint32_t bytes);

  int m_nFormatTag;
  CAcmConversion m_conversion;
  bool m_bStreamOpen = false;
};

class CEncoderWinCodecMP3 : public CEncoderWinCodec {
 public:
  CEncoderWinCodecMP3();
  int GetSettingsPage() override { return 138; }
  void LoadSettings() override;
};
