/*
 * Loads the encoder module in InitEncoder, resolving its entry points, and drives one compression
 * object per stream. OpenStream passes the settings in and creates the object for the named file,
 * EncodeChunk feeds it blocks, and CloseStream ends the stream, deletes the object and then sets
 * the album fields as tag elements on the finished file. Unload deletes any open object before
 * releasing the library.
 */
#include "encoders/EncoderWMA8Dll.h"

#include "core/Config.h"
#include "core/Trace.h"

namespace {
constexpr const char* kDllName = "WMA8Connect.so";
}

CEncoderWMA8Dll::CEncoderWMA8Dll() {
  m_strEncoderName = "WMA Encoder";
  m_strDllName = "NoFileNeeded";
  strExtention = "wma";
  m_nEncoderID = ENCODER_WMA8_DLL;
  m_bChunkSupport = true;
  bOnTheFlyEncoding = true;
  LoadSettings();
  // Output is always stereo: this replaces whatever mode the stored settings held, and OpenStream
  // sets it again.
  nMode = 1;
}

CEncoderWMA8Dll::~CEncoderWMA8Dll() { Unload(); }

void CEncoderWMA8Dll::Unload() {
  // The object is deleted through the library's own function, so this must come before the library
  // is released.
  if (m_hStream && deleteObject) deleteObject(m_hStream);
  m_hStream = nullptr;
  UnloadEncoderDll(m_hDll);
  m_hDll = nullptr;
}

int CEncoderWMA8Dll::InitEncoder(CEncoderTask* pTask) {
  CEncoder::InitEncoder(pTask);
  // Drops any stream and library left from an earlier call, so InitEncoder can run again on the
  // same object.
  Unload();
  m_bAvailable = false;
  m_hDll = LoadEncoderDll(kDllName, "", false);
  // The checks short-circuit: the first missing entry point stops the chain, and the library is
  // released again.
  if (!m_hDll || !ResolveDllFunction(m_hDll, "CreateNewCompressionObject", createObject) ||
      !ResolveDllFunction(m_hDll, "DeleteCompressionObject", deleteObject) ||
      !ResolveDllFunction(m_hDll, "ANewDataBlockArrived", dataBlock) ||
      !ResolveDllFunction(m_hDll, "GetExtensionYouCreate", getExtension) ||
      !ResolveDllFunction(m_hDll, "SetSettings", setSettings) ||
      !ResolveDllFunction(m_hDll, "SetIDTagElement", setTagElement)) {
    // No message here, but the job's report says why.
    m_strLastError = std::string(kDllName) + " could not be loaded";
    Unload();
    return MIVU_ERROR;
  }
  m_bAvailable = true;
  return MIVU_OK;
}

int CEncoderWMA8Dll::StatusResult(int status, const char* what) {
  switch (status) {
    case WMA_FILE_ERROR:
      // `what` is a format string with one %s, which is filled with the stream's name.
      PLYM_TRACE0(TraceModule::EncoderWMA8Dll, what, m_strStreamName.c_str());
      return MIVU_ERROR;
    case WMA_MEMORY_ERROR:
      PLYM_TRACE0(TraceModule::EncoderWMA8Dll, "A memory error occured.\n");
      return MIVU_ERROR;
    case WMA_CODEC_ERROR:
      PLYM_TRACE0(TraceModule::EncoderWMA8Dll, "CODEC compression error.\n");
      return MIVU_ERROR;
    default: return MIVU_OK;
  }
}

int CEncoderWMA8Dll::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderWMA8Dll, "CEncoderWMA8Dll::OpenStream(%s, %d, %d)\n", strFileName.c_str(), nRate,
                   nChannels);
  if (!createObject) return MIVU_ERROR;
  m_strStreamName = strFileName;
  m_nInputChannels = nChannels;
  nMode = 1;
  // Mono input is doubled to two channels, because the object is always created for stereo.
  m_bUpMixToStereo = nChannels == 1;
  // The settings go in before the object is created; a codec failure at creation is reported as
  // most likely caused by them.
  setSettings(nBitRate, -1, nRate, bCopyRight ? -1 : 0);
  // Two 16-bit channels make 4 bytes a frame, so the byte rate is the rate times 4, e.g. 176400
  // for 44100 Hz.
  const WMA_WAVEFORMAT format{1, 2, uint32_t(nRate), uint32_t(nRate) * 4, 4, 16, 0};
  int status = WMA_OK;
  const std::string fileName = strFileName + "." + strExtention;
  m_hStream = createObject(fileName.c_str(), &status, &format);
  if (!m_hStream || status != WMA_OK) {
    if (status == WMA_CODEC_ERROR)
      PLYM_TRACE0(TraceModule::EncoderWMA8Dll,
                  "The CODEC required to compress %s could not be opened.\n(Probably some problem with the pSetSettings "
                  "call)\n",
                  fileName.c_str());
    else
      StatusResult(status, "The output file %s could not be opened.\n");
    m_strLastError = "the WMA encoder could not create " + fileName;
    return MIVU_ERROR;
  }
  m_dwInBufferSize = 1024;
  return InitInputStream();
}

int CEncoderWMA8Dll::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_hStream) return MIVU_ERROR;
  const uint32_t n = ProcessInput(pbsInSamples, dwNumSamples);
  int status = WMA_OK;
  // n counts 16-bit samples and the block is passed in bytes, hence n * 2; the flag 0 here and 1
  // in CloseStream tell an ordinary block from the end.
  dataBlock(m_hStream, m_pInBuffer.get(), n * 2, 0, &status);
  return StatusResult(status, "Unable to write to %s, disk full?\n");
}

int CEncoderWMA8Dll::CloseStream() {
  if (!m_hStream) return BaseCloseStream();
  int status = WMA_OK;
  // An empty block flagged 1 ends the stream before the object is deleted; its status decides the
  // result.
  dataBlock(m_hStream, nullptr, 0, 1, &status);
  deleteObject(m_hStream);
  m_hStream = nullptr;
  // Tags are set only when the stream ended cleanly and a task supplies the fields; they are set
  // on the file by its name, after the object is gone.
  if (m_pTask && status == WMA_OK) {
    const CConfig& config = Config();
    const CEncoderTask& t = *m_pTask;
    const std::string file = m_strStreamName + "." + strExtention;
    const std::pair<const char*, std::string> elements[] = {
        {"ARTIST", t.m_strArtist},
        {"TITLE", t.m_strTrackName},
        {"ALBUM", t.m_strAlbum},
        {"Comment", config.ID3Comment},
        {"YEAR", t.m_strYear},
        {"GENRE", t.m_strGenre},
        {"TRACK", std::to_string(t.m_nTrackNumber - 1)},
        {"WM/AlbumCoverURL", kAlbumCoverUrl},
        {"ENCODEDBY", config.ID3EncodedBy},
        {"WM/MCDI", t.m_strTocText},
    };
    // A tag element that cannot be set is only traced and does not change the result.
    for (const auto& [element, value] : elements)
      if (!setTagElement(file.c_str(), element, value.c_str()))
        PLYM_TRACE0(TraceModule::EncoderWMA8Dll, "Could not set %s of %s\n", element, file.c_str());
  }
  BaseCloseStream();
  return StatusResult(status, "Unable to write to %s, disk full?\n");
}

int CEncoderWMA8Dll::DeInitEncoder() {
  Unload();
  return BaseDeInitEncoder();
}
