/*
 * Drives the Monkey's Audio library, which is loaded at run time. The constructor loads it only to
 * read the version for the encoder's name, then unloads it. InitEncoder loads it again, resolves
 * the function pointers and creates a compressor. OpenStream starts the file, EncodeChunk passes
 * the samples as bytes, and CloseStream finishes the file. DeInitEncoder destroys the compressor,
 * tags the file if the finish succeeded and unloads the library.
 */
#include "encoders/EncoderApeDll.h"

#include <cstdio>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"

namespace {
constexpr const char* kDllName = "MACDll.so";
constexpr const char* kSubFolder = "encoders/libraries/libape";
}  // namespace

CEncoderApeDll::CEncoderApeDll() {
  m_strEncoderName = "Monkey's Audio Encoder ";
  m_strDllName = kDllName;
  m_nEncoderID = ENCODER_APE_DLL;
  m_bChunkSupport = true;
  bOnTheFlyEncoding = true;
  nMode = 1;
  nUser1 = 3;
  nUser2 = 0;
  LoadSettings();
  strExtention = "ape";

  m_bAvailable = false;
  void* dll = LoadEncoderDll(kDllName, kSubFolder, false);
  APE_GETVERSIONNUMBER version = nullptr;
  if (dll && ResolveDllFunction(dll, "GetVersionNumber", version)) {
    char suffix[64];
    // The version is shown divided by 1000 with three decimals: 4110 becomes 4.110.
    std::snprintf(suffix, sizeof suffix, "(%s %4.3f)", GetString(3165).c_str(), version() * 0.001);
    m_strEncoderName += suffix;
    m_bAvailable = true;
  } else {
    m_strEncoderName += GetString(3164);
  }
  UnloadEncoderDll(dll);
}

CEncoderApeDll::~CEncoderApeDll() { Unload(); }

void CEncoderApeDll::Unload() {
  // The compressor is destroyed while its library is still loaded, since the destroy function
  // lives in it.
  if (m_hCompress && compressDestroy) compressDestroy(m_hCompress);
  m_hCompress = nullptr;
  UnloadEncoderDll(m_hDll);
  m_hDll = nullptr;
}

int CEncoderApeDll::CompressionLevel() const {
  // Only the low byte counts: nUser1 2 gives 3000, and 0x105 gives index 5 and so 0.
  const int index = nUser1 & 0xFF;
  return index >= 0 && index <= 3 ? (index + 1) * 1000 : 0;
}

int CEncoderApeDll::InitEncoder(CEncoderTask* pTask) {
  CEncoder::InitEncoder(pTask);
  // Discards whatever a previous job left loaded before loading again.
  Unload();
  m_bTagFile = false;
  m_hDll = LoadEncoderDll(kDllName, kSubFolder, true);
  if (!m_hDll) return MIVU_ERROR;
  APE_GETINTERFACECOMPATIBILITY compatibility = nullptr;
  const bool resolved = ResolveDllFunction(m_hDll, "GetInterfaceCompatibility", compatibility) &&
                        ResolveDllFunction(m_hDll, "c_APECompress_Create", compressCreate) &&
                        ResolveDllFunction(m_hDll, "c_APECompress_Destroy", compressDestroy) &&
                        ResolveDllFunction(m_hDll, "c_APECompress_Start", compressStart) &&
                        ResolveDllFunction(m_hDll, "c_APECompress_AddData", compressAddData) &&
                        ResolveDllFunction(m_hDll, "c_APECompress_Finish", compressFinish) &&
                        ResolveDllFunction(m_hDll, "TagFileSimple", tagFileSimple);
  int error = 0;
  // All seven functions must resolve before the compatibility check is called, and that check must
  // return 0. Any failure unloads everything.
  if (!resolved || compatibility(APE_INTERFACE_VERSION, 1, nullptr) != 0 || !(m_hCompress = compressCreate(&error))) {
    Unload();
    return MIVU_ERROR;
  }
  return MIVU_OK;
}

int CEncoderApeDll::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderApeDll, "CEncoderApeDll::OpenStream(%s, %d, %d)\n", strFileName.c_str(), nRate,
                   nChannels);
  if (!m_hCompress) return MIVU_ERROR;
  m_strStreamFile = strFileName + "." + strExtention;
  m_nInputChannels = nChannels;
  const bool stereo = GetOutputStereo();
  m_bDownMixToMono = !stereo && nChannels == 2;
  m_bUpMixToStereo = stereo && nChannels == 1;
  const uint16_t channels = stereo ? 2 : 1;
  const uint16_t blockAlign = uint16_t(2 * channels);
  // 16-bit PCM: stereo at 44100 Hz gives a block align of 4 and 176400 bytes per second.
  const APE_WAVEFORMAT format{1, channels, uint32_t(nRate), uint32_t(blockAlign) * uint32_t(nRate), blockAlign, 16, 0};
  if (compressStart(m_hCompress, m_strStreamFile.c_str(), &format, APE_MAX_AUDIO_BYTES, CompressionLevel(), nullptr,
                    -1) != 0)
    return MIVU_ERROR;
  m_dwInBufferSize = 1024;
  // 1024 samples per chunk, doubled when stereo input is down-mixed to mono.
  if (m_bDownMixToMono) m_dwInBufferSize *= 2;
  return InitInputStream();
}

int CEncoderApeDll::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_hCompress) return MIVU_ERROR;
  const uint32_t n = ProcessInput(pbsInSamples, dwNumSamples);
  // The library takes bytes: n 16-bit samples are n*2 bytes.
  return compressAddData(m_hCompress, reinterpret_cast<unsigned char*>(m_pInBuffer.get()), int(n * 2)) == 0
             ? MIVU_OK
             : MIVU_ERROR;
}

int CEncoderApeDll::CloseStream() {
  int status = MIVU_OK;
  if (m_hCompress) {
    // A successful finish is what allows DeInitEncoder to tag the file.
    m_bTagFile = compressFinish(m_hCompress, nullptr, 0, 0) == 0;
    if (!m_bTagFile) status = MIVU_ERROR;
  }
  BaseCloseStream();
  return status;
}

int CEncoderApeDll::DeInitEncoder() {
  if (m_hCompress && compressDestroy) compressDestroy(m_hCompress);
  m_hCompress = nullptr;
  if (m_bTagFile && m_pTask && tagFileSimple) {
    const CEncoderTask& t = *m_pTask;
    // Track 0 is passed as "0".
    const std::string track = std::to_string(t.m_nTrackNumber);
    // The last argument is 1 only for nUser2 1 (ID3 version 1); any other value gives an APE tag.
    tagFileSimple(m_strStreamFile.c_str(), t.m_strArtist.c_str(), t.m_strAlbum.c_str(), t.m_strTrackName.c_str(),
                  Config().ID3Comment.c_str(), t.m_strGenre.c_str(), t.m_strYear.c_str(), track.c_str(), 1,
                  nUser2 == 1 ? 1 : 0);
  }
  m_bTagFile = false;
  // Unloaded only after tagging, because tagFileSimple comes from the library.
  Unload();
  return BaseDeInitEncoder();
}
