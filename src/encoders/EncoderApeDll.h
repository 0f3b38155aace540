// Monkey's Audio through MACDll.so (ID 15): the library compresses and writes the file; the album
// fields are tagged after a successful finish.
//
// Settings: nMode 0 mono, 1 stereo; nUser1 compression 0 fast, 1 normal, 2 high, 3 extra high;
// nUser2 tag 0 APE tag, 1 ID3 version 1.
#pragma once
#include "MACDll.h"
#include "encoders/Encode.h"

class CEncoderApeDll : public CEncoder {
 public:
  CEncoderApeDll();
  ~CEncoderApeDll() override;

  int GetSettingsPage() override { return 3069; }
  int InitEncoder(CEncoderTask* pTask) override;
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override;
  bool GetOutputStereo() const override { return nMode != 0; }

  // The compressor level of nUser1: 1000, 2000, 3000, 4000 for 0..3, else 0.
  int CompressionLevel() const;

 private:
  void Unload();

  void* m_hDll = nullptr;
  APE_COMPRESS_HANDLE m_hCompress = nullptr;
  std::string m_strStreamFile;
  bool m_bTagFile = false;
  APE_COMPRESS_CREATE compressCreate = nullptr;
  APE_COMPRESS_DESTROY compressDestroy = nullptr;
  APE_COMPRESS_START compressStart = nullptr;
  APE_COMPRESS_ADDDATA compressAddData = nullptr;
  APE_COMPRESS_FINISH compressFinish = nullptr;
  APE_TAGFILESIMPLE tagFileSimple = nullptr;
};
