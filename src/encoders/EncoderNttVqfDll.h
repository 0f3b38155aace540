// TwinVQ through tvqenc.so (ID 16): the library turns frames into quantisation indexes and this
// encoder writes the VQF file around them.
//
// Settings: nBitRate kbit/s per channel (24, 32, 48); nMode 0 mono, 1 stereo.
#pragma once
#include <memory>

#include "encoders/Encode.h"
#include "encoders/VqfWriter.h"
#include "tvqenc.h"

class CEncoderNttVqfDll : public CEncoder {
 public:
  CEncoderNttVqfDll();
  ~CEncoderNttVqfDll() override;

  int GetSettingsPage() override { return 3067; }
  int InitEncoder(CEncoderTask* pTask) override;
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override;
  bool GetOutputStereo() const override { return nMode != 0; }

  // The header record for a stream (texts from the task and the ID3Comment setting).
  TvqHeaderInfo HeaderRecord(const std::string& strFileName, int nRate) const;

 private:
  void Unload();

  std::string m_strVersion;  // the library's version text: also the file's identifier
  void* m_hDll = nullptr;
  bool m_bInitialised = false;
  CVqfBitFile m_bitFile;
  std::unique_ptr<float[]> m_pFrame;
  int m_nFrameSize = 0;
  int m_nCodecChannels = 0;
  TvqConfInfo m_conf{};
  TvqVectorInfo m_vectors{};
  std::unique_ptr<TvqIndex> m_pIndex = std::make_unique<TvqIndex>();
  TVQ_GETVERSIONID getVersionID = nullptr;
  TVQ_ENCINITIALIZE encInitialize = nullptr;
  TVQ_ENCGETFRAMESIZE encGetFrameSize = nullptr;
  TVQ_ENCGETNUMCHANNELS encGetNumChannels = nullptr;
  TVQ_ENCGETCONFINFO encGetConfInfo = nullptr;
  TVQ_ENCGETVECTORINFO encGetVectorInfo = nullptr;
  TVQ_ENCUPDATEVECTORINFO encUpdateVectorInfo = nullptr;
  TVQ_ENCODEFRAME encodeFrame = nullptr;
  TVQ_ENCTERMINATE encTerminate = nullptr;
};
