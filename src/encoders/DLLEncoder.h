// MPEG audio encoders loaded from modules that export the Blade encoder interface:
// lame_enc.so (ID 0), BladeEnc.so (ID 3) and MP2Enc.so (ID 4).
#pragma once
#include <mutex>
#include "BladeEnc.h"
#include "encoders/Encode.h"

class CDLLEncoder : public CEncoder {
 public:
  CDLLEncoder();
  ~CDLLEncoder() override;

  int InitEncoder(CEncoderTask* pTask) override;
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override;

  // The configuration record of the last OpenStream.
  const BE_CONFIG& GetConfig() const { return m_beConfig; }

 protected:
  // Constructor step after the settings are loaded: marks the encoder available when its module
  // loads and reports a version, and appends that version to the display name.
  void ProbeVersion();
  // Fills the configuration record for the (possibly halved) sample rate; the MP3 form here.
  virtual void FillConfig(int nRate);

  void* m_hDll = nullptr;
  BEINITSTREAM beInitStream = nullptr;
  BEENCODECHUNK beEncodeChunk = nullptr;
  BEDEINITSTREAM beDeinitStream = nullptr;
  BECLOSESTREAM beCloseStream = nullptr;
  BEVERSION beVersion = nullptr;
  BEWRITEVBRHEADER beWriteVBRHeader = nullptr;
  BE_CONFIG m_beConfig{};
  HBE_STREAM m_hbeStream = nullptr;
  bool m_bStreamStarted = false;
  bool m_bVbrHeaderDone = false;
  static std::mutex& VbrHeaderLock();
  void WriteVbrHeader();
  std::string m_strStreamFileName;  // output name without extension, kept for the VBR header

 private:
  void CloseDllStream();
  void UnloadDll();
};

class CEncoderLameDll : public CDLLEncoder {
 public:
  CEncoderLameDll();
  int GetSettingsPage() override { return 139; }

 protected:
  void FillConfig(int nRate) override;
};

class CEncoderBladeDll : public CDLLEncoder {
 public:
  CEncoderBladeDll();
  int GetSettingsPage() override { return 3048; }
};

class CEncoderMP2Dll : public CDLLEncoder {
 public:
  CEncoderMP2Dll();
  int GetSettingsPage() override { return 3065; }
};
