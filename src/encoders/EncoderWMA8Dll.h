// Windows Media audio through WMA8Connect.so (ID 7): always stereo output; the album fields become
// the file's tag elements once the stream is complete.
//
// Settings: nBitRate kbit/s (22 .. 160); bCopyRight "Enable Digital Rights Management" (handed to
// the library, which writes unprotected files).
#pragma once
#include "WMA8Connect.h"
#include "encoders/Encode.h"

class CEncoderWMA8Dll : public CEncoder {
 public:
  CEncoderWMA8Dll();
  ~CEncoderWMA8Dll() override;

  int GetSettingsPage() override { return 3052; }
  int InitEncoder(CEncoderTask* pTask) override;
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override;

  // The address sent as "WM/AlbumCoverURL".
  static constexpr const char* kAlbumCoverUrl = "https://coverartarchive.org/";

 private:
  int StatusResult(int status, const char* what);
  void Unload();

  void* m_hDll = nullptr;
  WMA_HANDLE m_hStream = nullptr;
  std::string m_strStreamName;
  WMA_CREATENEWCOMPRESSIONOBJECT createObject = nullptr;
  WMA_DELETECOMPRESSIONOBJECT deleteObject = nullptr;
  WMA_ANEWDATABLOCKARRIVED dataBlock = nullptr;
  WMA_GETEXTENSIONYOUCREATE getExtension = nullptr;
  WMA_SETSETTINGS setSettings = nullptr;
  WMA_SETIDTAGELEMENT setTagElement = nullptr;
};
