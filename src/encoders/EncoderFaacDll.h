// AAC through libfaac.so (ID 11): ADTS ".aac" files written by the encoder from the frames the
// library returns.
//
// Settings: nBitRate kbit/s per channel; nMode 3 mono output, else stereo; nUser2 object type
// (0 Main, 1 low complexity, 2 SSR, 3 LTP); nUser1 bit 0 temporal noise shaping, bit 1 mid/side
// stereo, bit 2 LFE, bit 3 MPEG-4 (clear: MPEG-2), bits 8..11 bandwidth (0 16000, 1 18000, other
// 19500 Hz).
#pragma once
#include "AacEnc.h"
#include "encoders/Encode.h"

class CEncoderFaacDll : public CEncoder {
 public:
  CEncoderFaacDll();
  ~CEncoderFaacDll() override;

  int GetSettingsPage() override { return 3058; }
  int InitEncoder(CEncoderTask* pTask) override;
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override;
  bool GetOutputStereo() const override { return nMode != 3; }

  // The configuration the settings ask for, written over the library's record.
  void FillConfiguration(AacConfiguration& c) const;
  // Bandwidth in Hz of the index in nUser1 bits 8..11.
  int Bandwidth() const;

 private:
  int WriteOutput(int bytes);
  void Unload();

  void* m_hDll = nullptr;
  AacEncHandle m_hEncoder = nullptr;
  AACENC_OPEN encOpen = nullptr;
  AACENC_GETCONFIGURATION encGetConfiguration = nullptr;
  AACENC_SETCONFIGURATION encSetConfiguration = nullptr;
  AACENC_ENCODE encEncode = nullptr;
  AACENC_CLOSE encClose = nullptr;
};
