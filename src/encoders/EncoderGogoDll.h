// MP3 through the MPGE interface of Gogo.so (ID 13). The library writes the output file itself and
// asks a supplier function for each frame's samples; EncodeChunk hands it exactly one frame.
//
// Settings: nVersion 0 MPEG-1, 1 MPEG-2 (half the rate above 32 kHz); nMode 0 mono, 1 stereo,
// 2 joint stereo, 3 mid/side stereo; nBitRate kbit/s (the minimum with VBR); bCRC bits 12..15 the
// VBR choice (0 none, 1..10 VBR quality 0..9); nUser1 bit 0 use the processor's units, bit 1
// psycho-acoustics, bit 2 low-pass filter for low bit rates.
#pragma once
#include "Gogo.h"
#include "encoders/Encode.h"

class CEncoderGogoDll : public CEncoder {
 public:
  CEncoderGogoDll();
  ~CEncoderGogoDll() override;

  int GetSettingsPage() override { return 3064; }
  int InitEncoder(CEncoderTask* pTask) override;
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override;

  // The VBR choice of bCRC bits 12..15: 0 none, 1..10 quality 0..9.
  int VbrChoice() const { return (bCRC >> 12) & 0xF; }
  // The output rate for an input rate: halved for MPEG-2 above 32 kHz.
  int OutputRate(int nRate) const { return nVersion == 1 && nRate > 32000 ? nRate / 2 : nRate; }

 private:
  void Unload();

  void* m_hDll = nullptr;
  bool m_bWorking = false;  // between MPGE_initializeWork and MPGE_endCoder
  bool m_bCoding = false;   // between MPGE_detectConfigure and MPGE_closeCoder
  MCP_INPDEV_USERFUNC m_input{};
  std::string m_strOutFile;
  MPGE_INITIALIZEWORK initializeWork = nullptr;
  MPGE_SETCONFIGURE setConfigure = nullptr;
  MPGE_GETCONFIGURE getConfigure = nullptr;
  MPGE_DETECTCONFIGURE detectConfigure = nullptr;
  MPGE_PROCESSFRAME processFrame = nullptr;
  MPGE_CLOSECODER closeCoder = nullptr;
  MPGE_ENDCODER endCoder = nullptr;
  MPGE_GETVERSION getVersion = nullptr;
  MPGE_GETUNITSTATES getUnitStates = nullptr;
};
