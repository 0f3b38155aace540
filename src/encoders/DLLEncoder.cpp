/*
 * Drives an MPEG encoder module that exports the Blade interface. InitEncoder loads the module and
 * resolves its entry points, and OpenStream configures the library stream and creates the output
 * file. EncodeChunk runs each chunk through the base-class conditioning and appends the encoded
 * bytes. CloseStream drains the resampler, flushes the library, closes the file, then closes the
 * library stream and writes the VBR header under one process-wide lock. ProbeVersion loads the
 * module only briefly to mark the encoder available and name its version.
 */
#include <mutex>
#include "encoders/DLLEncoder.h"

#include <dlfcn.h>

#include <cstring>
#include <new>

#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "encoders/TagSpace.h"

namespace {

// Sub-folders searched below each resource folder, in the order the version probe tries them.
const char* const kProbeSubFolders[] = {"", "encoders/libraries/lame/Dll", "MP2Enc/Dll"};

// Shows the text as an error message through the user interface.
void ShowError(const std::string& text) { plym::UI().ShowMessage(text, plym::MessageKind::Error); }

}  // namespace

// Derived encoders start from these defaults and may change the module name and extension.
CDLLEncoder::CDLLEncoder() {
  m_bChunkSupport = true;
  bOnTheFlyEncoding = true;
  m_bRiffWavSupport = true;
  m_bId3V1Support = m_bId3V2Support = true;
  m_strDllName = "lame_enc.so";
  strExtention = "mp3";
}

CDLLEncoder::~CDLLEncoder() {
  CloseDllStream();
  UnloadDll();
}

// Sub-folders are tried in order and the first that loads wins; failures are not reported here.
// Without a module a message is appended to the name; without a version function the encoder stays
// unavailable and the name is unchanged.
void CDLLEncoder::ProbeVersion() {
  m_bAvailable = false;
  void* dll = nullptr;
  for (const char* sub : kProbeSubFolders)
    if ((dll = LoadEncoderDll(m_strDllName, sub, false))) break;
  if (!dll) {
    m_strEncoderName += GetString(3164);
    return;
  }
  auto version = reinterpret_cast<BEVERSION>(dlsym(dll, TEXT_BEVERSION));
  if (!version) {
    UnloadEncoderDll(dll);
    return;
  }
  BE_VERSION v{};
  version(&v);
  char suffix[256];
  // LAME and MP2 also show the alpha or beta level (beta wins when both are set) and MMX support.
  if (m_nEncoderID == ENCODER_LAME_DLL || m_nEncoderID == ENCODER_MP2_DLL) {
    std::string level;
    if (v.byAlphaLevel) level = FormatString(3161, int(v.byAlphaLevel));
    if (v.byBetaLevel) level = FormatString(3162, int(v.byBetaLevel));
    // snprintf cuts the suffix to at most 255 characters.
    snprintf(suffix, sizeof suffix, "(%s %d.%02d, %s %d.%02d%s%s) ", GetString(3165).c_str(), v.byDLLMajorVersion,
             v.byDLLMinorVersion, GetString(3166).c_str(), v.byMajorVersion, v.byMinorVersion, level.c_str(),
             v.byMMXEnabled ? " MMX" : "");
  } else {
    snprintf(suffix, sizeof suffix, "(%s %d.%02d, %s %d.%02d) ", GetString(3165).c_str(), v.byDLLMajorVersion,
             v.byDLLMinorVersion, GetString(3166).c_str(), v.byMajorVersion, v.byMinorVersion);
  }
  // The module is unloaded straight after the probe; InitEncoder loads it again for a job.
  m_bAvailable = true;
  UnloadEncoderDll(dll);
  m_strEncoderName += suffix;
}

int CDLLEncoder::InitEncoder(CEncoderTask* pTask) {
  CEncoder::InitEncoder(pTask);
  // Releases any module kept from an earlier call before loading again.
  UnloadDll();
  // The first search is silent and the second reports its failure, so a message appears only when
  // both fail.
  m_hDll = LoadEncoderDll(m_strDllName, "encoders/libraries/lame/Dll", false);
  if (!m_hDll) m_hDll = LoadEncoderDll(m_strDllName, "MP2Enc/Dll", true);
  if (!m_hDll) return MIVU_ERROR;
  beInitStream = reinterpret_cast<BEINITSTREAM>(dlsym(m_hDll, TEXT_BEINITSTREAM));
  beEncodeChunk = reinterpret_cast<BEENCODECHUNK>(dlsym(m_hDll, TEXT_BEENCODECHUNK));
  beDeinitStream = reinterpret_cast<BEDEINITSTREAM>(dlsym(m_hDll, TEXT_BEDEINITSTREAM));
  beCloseStream = reinterpret_cast<BECLOSESTREAM>(dlsym(m_hDll, TEXT_BECLOSESTREAM));
  // Version and VBR header functions are optional; only the four checked below are required.
  beVersion = reinterpret_cast<BEVERSION>(dlsym(m_hDll, TEXT_BEVERSION));
  beWriteVBRHeader = reinterpret_cast<BEWRITEVBRHEADER>(dlsym(m_hDll, TEXT_BEWRITEVBRHEADER));
  if (beVersion) {
    BE_VERSION v{};
    beVersion(&v);
    PLYM_TRACE0(TraceModule::EncoderLameDll, "%s: version %d.%02d, engine %d.%02d\n", m_strDllName.c_str(),
                v.byDLLMajorVersion, v.byDLLMinorVersion, v.byMajorVersion, v.byMinorVersion);
  }
  if (!beInitStream || !beEncodeChunk || !beDeinitStream || !beCloseStream) return MIVU_ERROR;
  return MIVU_OK;
}

// Each setting is narrowed to the width of its record field; fields not set here keep the zero
// written by OpenStream.
void CDLLEncoder::FillConfig(int nRate) {
  m_beConfig.dwConfig = BE_CONFIG_MP3;
  BE_CONFIG_FORM_MP3& c = m_beConfig.format.mp3;
  c.dwSampleRate = uint32_t(nRate);
  c.byMode = uint8_t(nMode);
  c.wBitrate = uint16_t(nBitRate);
  c.bPrivate = bPrivate;
  c.bCRC = bCRC;
  c.bCopyright = bCopyRight;
  c.bOriginal = bOriginal;
}

int CDLLEncoder::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderLameDll, "CDLLEncoder::OpenStream(%s, %d, %d)\n", strFileName.c_str(), nRate,
                   nChannels);
  // beInitStream is null until InitEncoder has succeeded and again after UnloadDll.
  if (!beInitStream) return MIVU_ERROR;  // InitEncoder did not succeed
  m_strStreamFileName = strFileName;
  memset(&m_beConfig, 0, sizeof m_beConfig);
  m_nInputChannels = nChannels;

  // MPEG-2 and 2.5 take half the rate: converted with a band-limited resampler.
  const bool halve = nVersion >= 1 && nRate >= 32000;
  m_nConvertFromRate = nRate;
  if (halve) nRate /= 2;
  m_nConvertToRate = nRate;
  // Only the low four bits count; mode 3 downmixes stereo input, every other mode upmixes mono
  // input.
  nMode &= 15;
  if (nMode == 3)
    m_bDownMixToMono = nChannels == 2;
  else
    m_bUpMixToStereo = nChannels == 1;

  FillConfig(nRate);

  const std::string fileName = strFileName + "." + strExtention;
  m_fpOut = CreateFileWithTagSpace(fileName, m_nReservedTagBytes);
  if (!m_fpOut) {
    ShowError(FormatString(3137, fileName.c_str()));
    return MIVU_ERROR;
  }

  uint32_t samples = 0, bufferSize = 0;
  // The library reports how many values it takes per chunk and how large an output buffer it
  // needs.
  const BE_ERR err = beInitStream(&m_beConfig, &samples, &bufferSize, &m_hbeStream);
  if (err != BE_ERR_SUCCESSFUL) {
    // Clearing the handle keeps CloseStream and CloseDllStream from using a stream that never
    // opened.
    m_hbeStream = nullptr;
    ShowError(GetString(err == BE_ERR_BITRATE_MISMATCH ? 3163 : 3136));
    return MIVU_ERROR;
  }
  // m_bStreamStarted enables WriteVbrHeader; clearing m_bVbrHeaderDone gives this file its own
  // header.
  m_bStreamStarted = true;
  m_bVbrHeaderDone = false;

  // The library's count is of values after conditioning, and the caller's chunk is larger by the
  // halving and downmix factors. Example: 2304 with both gives 9216; InitInputStream later halves
  // for an upmix.
  m_dwInBufferSize = samples;
  if (halve) m_dwInBufferSize *= 2;
  if (m_bDownMixToMono) m_dwInBufferSize *= 2;
  m_dwOutBufferSize = bufferSize;
  // At least one byte is allocated when the library reports a size of 0.
  m_pOutBuffer.reset(new (std::nothrow) uint8_t[bufferSize ? bufferSize : 1]);
  if (!m_pOutBuffer) return MIVU_OUTOFMEMORY;
  return InitInputStream();
}

int CDLLEncoder::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_hbeStream || !m_fpOut) return MIVU_ERROR;
  const uint32_t n = ProcessInput(pbsInSamples, dwNumSamples);
  if (n == 0) return MIVU_OK;  // a rate change holds the samples until the next chunk
  uint32_t bytes = 0;
  if (beEncodeChunk(m_hbeStream, n, m_pInBuffer.get(), m_pOutBuffer.get(), &bytes) != BE_ERR_SUCCESSFUL)
    return MIVU_ERROR;
  // Bytes are written only when the library produced some; a short write is a file error.
  if (bytes && fwrite(m_pOutBuffer.get(), 1, bytes, m_fpOut) != bytes) return MIVU_FILEWRITE_ERROR;
  return MIVU_OK;
}

int CDLLEncoder::CloseStream() {
  int status = MIVU_OK;
  // What the rate change still holds, in chunks the library takes.
  while (m_hbeStream && m_fpOut && status == MIVU_OK) {
    // Each pass encodes one batch of held samples; the loop ends on 0 or on the first error.
    const uint32_t n = DrainInput();
    if (n == 0) break;
    uint32_t bytes = 0;
    if (beEncodeChunk(m_hbeStream, n, m_pInBuffer.get(), m_pOutBuffer.get(), &bytes) != BE_ERR_SUCCESSFUL)
      status = MIVU_ERROR;
    else if (bytes && fwrite(m_pOutBuffer.get(), 1, bytes, m_fpOut) != bytes)
      status = MIVU_FILEWRITE_ERROR;
  }
  // beDeinitStream flushes the frames the library still holds into the output buffer.
  if (m_pOutBuffer && m_hbeStream) {
    uint32_t bytes = 0;
    if (beDeinitStream(m_hbeStream, m_pOutBuffer.get(), &bytes) != BE_ERR_SUCCESSFUL) status = MIVU_ERROR;
    if (bytes && m_fpOut && fwrite(m_pOutBuffer.get(), 1, bytes, m_fpOut) != bytes) status = MIVU_FILEWRITE_ERROR;
  }
  // Buffered bytes reach the disk at the close: a failure there loses audio.
  if (m_fpOut && fclose(m_fpOut) != 0 && status == MIVU_OK) status = MIVU_FILEWRITE_ERROR;
  // Cleared even when fclose failed, so BaseCloseStream never closes the file twice.
  m_fpOut = nullptr;
  // The library keeps the tag frame of the stream closed last for the next header write (our
  // lame_enc.so one per thread; other builds of the interface one per process): close and write
  // under one lock, so encoders running side by side never write each other's frames.
  std::lock_guard<std::mutex> lock(VbrHeaderLock());
  CloseDllStream();
  WriteVbrHeader();
  return status;
}

// One function-local static mutex, shared by every CDLLEncoder object and initialized on first
// use.
std::mutex& CDLLEncoder::VbrHeaderLock() {
  static std::mutex lock;
  return lock;
}

void CDLLEncoder::WriteVbrHeader() {
  // Only a file this object encoded gets a header, once.
  if (!beWriteVBRHeader || !m_bStreamStarted || m_bVbrHeaderDone) return;
  // Marked before the call, so a failed write is not tried again either.
  m_bVbrHeaderDone = true;
  const std::string fileName = m_strStreamFileName + "." + strExtention;
  if (beWriteVBRHeader(fileName.c_str()) != BE_ERR_SUCCESSFUL)
    PLYM_TRACE0(TraceModule::EncoderLameDll, "No VBR header written to %s\n", fileName.c_str());
}

// After CloseStream both steps do nothing (handle null, header done); they matter when a job ends
// without CloseStream.
int CDLLEncoder::DeInitEncoder() {
  {
    std::lock_guard<std::mutex> lock(VbrHeaderLock());
    CloseDllStream();
    WriteVbrHeader();
  }
  UnloadDll();
  return BaseDeInitEncoder();
}

// The handle is nulled in every case, so a second call does nothing.
void CDLLEncoder::CloseDllStream() {
  if (m_hbeStream && beCloseStream) beCloseStream(m_hbeStream);
  m_hbeStream = nullptr;
}

void CDLLEncoder::UnloadDll() {
  UnloadEncoderDll(m_hDll);
  m_hDll = nullptr;
  beInitStream = nullptr;
  beEncodeChunk = nullptr;
  beDeinitStream = nullptr;
  beCloseStream = nullptr;
  beVersion = nullptr;
  beWriteVBRHeader = nullptr;
}
