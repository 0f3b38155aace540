/*
 * Encodes AAC through libfaac.so. The constructor loads the library only to learn whether it is
 * present. InitEncoder loads it again and resolves the five entry points. OpenStream opens a
 * library encoder at the input rate with one or two channels, writes the settings over its
 * configuration, opens "<name>.aac" and sizes the buffers from the counts the library reports.
 * EncodeChunk hands over conditioned samples and writes the bytes each call returns, CloseStream
 * flushes with an empty call, and Unload closes the handle and releases the library.
 */
#include "encoders/EncoderFaacDll.h"

#include <new>

#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"

namespace {

constexpr const char* kDllName = "libfaac.so";

void ShowError(const std::string& text) { plym::UI().ShowMessage(text, plym::MessageKind::Error); }

}  // namespace

CEncoderFaacDll::CEncoderFaacDll() {
  m_strEncoderName = "FAAC Encoder ";
  m_strDllName = kDllName;
  strExtention = "aac";
  m_nEncoderID = ENCODER_FAAC_DLL;
  m_bChunkSupport = true;
  bOnTheFlyEncoding = true;
  nUser2 = 1;  // low complexity: the object type every player decodes
  LoadSettings();

  // This probe only decides availability and the name's suffix; the library is released again at
  // once.
  void* dll = LoadEncoderDll(kDllName, "encoders/libraries/libfaac/Dll", false);
  m_bAvailable = dll != nullptr;
  m_strEncoderName += GetString(dll ? 3160 : 3164);
  UnloadEncoderDll(dll);
}

CEncoderFaacDll::~CEncoderFaacDll() { Unload(); }

void CEncoderFaacDll::Unload() {
  if (m_hEncoder && encClose) encClose(m_hEncoder);
  m_hEncoder = nullptr;
  UnloadEncoderDll(m_hDll);
  m_hDll = nullptr;
}

int CEncoderFaacDll::Bandwidth() const {
  // Bits 8..11 of nUser1 select the bandwidth: nUser1 0x130 gives (0x130 >> 8) & 0xF = 1, so 18000
  // Hz.
  switch ((nUser1 >> 8) & 0xF) {
    case 0: return 16000;
    case 1: return 18000;
    default: return 19500;
  }
}

void CEncoderFaacDll::FillConfiguration(AacConfiguration& c) const {
  // For example, nUser1 0x9 sets bits 0 and 3: MPEG-4 with temporal noise shaping, and no mid/side
  // or LFE.
  c.mpegVersion = (nUser1 & 8) ? AAC_MPEG4 : AAC_MPEG2;
  c.objectType = nUser2 & 7;
  c.allowMidSide = (nUser1 >> 1) & 1;
  c.useLfe = (nUser1 >> 2) & 1;
  c.useTns = nUser1 & 1;
  // The setting is in kbit/s and the library takes bit/s: 128 becomes 128000.
  c.bitRate = nBitRate * 1000;
  c.bandWidth = Bandwidth();
}

int CEncoderFaacDll::InitEncoder(CEncoderTask* pTask) {
  CEncoder::InitEncoder(pTask);
  // Any handle or library left from an earlier init is released first, so a repeated InitEncoder
  // does not stack loads.
  Unload();
  m_hDll = LoadEncoderDll(kDllName, "libfaac/Dll", true);
  if (!m_hDll) return MIVU_ERROR;
  // The run needs every entry point. One missing symbol reports message 3135 and unloads, failing
  // the whole init.
  if (!ResolveDllFunction(m_hDll, "AacEncOpen", encOpen) ||
      !ResolveDllFunction(m_hDll, "AacEncGetCurrentConfiguration", encGetConfiguration) ||
      !ResolveDllFunction(m_hDll, "AacEncSetConfiguration", encSetConfiguration) ||
      !ResolveDllFunction(m_hDll, "AacEncEncode", encEncode) || !ResolveDllFunction(m_hDll, "AacEncClose", encClose)) {
    ShowError(FormatString(3135, kDllName));
    Unload();
    return MIVU_ERROR;
  }
  return MIVU_OK;
}

int CEncoderFaacDll::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderFaacDll, "CEncoderFaacDll::OpenStream(%s, %d, %d)\n", strFileName.c_str(), nRate,
                   nChannels);
  if (!encOpen) return MIVU_ERROR;
  m_nInputChannels = nChannels;
  const bool stereo = GetOutputStereo();
  // Mono output from stereo input is downmixed, and stereo output from mono input is upmixed;
  // otherwise the samples pass through.
  m_bDownMixToMono = !stereo && nChannels == 2;
  m_bUpMixToStereo = stereo && nChannels == 1;

  unsigned long inputSamples = 0, maxOutputBytes = 0;
  // The library fills inputSamples with the samples it takes per call and maxOutputBytes with the
  // largest output one call can produce.
  m_hEncoder = encOpen(static_cast<unsigned long>(nRate), stereo ? 2 : 1, &inputSamples, &maxOutputBytes);
  if (!m_hEncoder) {
    ShowError(GetString(3136));  // a rate AAC has no table for
    return MIVU_ERROR;
  }
  AacConfiguration* config = encGetConfiguration(m_hEncoder);
  if (!config) return MIVU_ERROR;
  FillConfiguration(*config);
  if (!encSetConfiguration(m_hEncoder, config)) {
    ShowError(GetString(3163));
    return MIVU_ERROR;
  }

  const std::string fileName = strFileName + "." + strExtention;
  m_fpOut = fopen(fileName.c_str(), "wb+");
  if (!m_fpOut) {
    ShowError(FormatString(3137, fileName.c_str()));
    return MIVU_FILEOPEN_ERROR;
  }
  m_dwInBufferSize = uint32_t(inputSamples);
  // When downmixing, the conditioned input holds two input samples per output sample, so the
  // buffer doubles: 2048 reported becomes 4096.
  if (m_bDownMixToMono) m_dwInBufferSize *= 2;
  m_dwOutBufferSize = uint32_t(maxOutputBytes);
  // A zero size still allocates one byte, so the null test below fails only on a real allocation
  // failure.
  m_pOutBuffer.reset(new (std::nothrow) uint8_t[m_dwOutBufferSize ? m_dwOutBufferSize : 1]);
  if (!m_pOutBuffer) return MIVU_OUTOFMEMORY;
  return InitInputStream();
}

int CEncoderFaacDll::WriteOutput(int bytes) {
  // A negative count is the library's error; zero bytes is a valid call with nothing to write.
  if (bytes < 0) return MIVU_ERROR;
  if (bytes > 0 && fwrite(m_pOutBuffer.get(), 1, size_t(bytes), m_fpOut) != size_t(bytes)) return MIVU_FILEWRITE_ERROR;
  return MIVU_OK;
}

int CEncoderFaacDll::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_hEncoder || !m_fpOut) return MIVU_ERROR;
  const uint32_t n = ProcessInput(pbsInSamples, dwNumSamples);
  if (n == 0) return MIVU_OK;  // nothing to encode; no samples would flush the encoder
  return WriteOutput(encEncode(m_hEncoder, m_pInBuffer.get(), n, m_pOutBuffer.get(), m_dwOutBufferSize));
}

int CEncoderFaacDll::CloseStream() {
  int status = MIVU_OK;
  // A call with no samples asks the encoder for what it still holds. It is made only while both
  // the handle and the file are open.
  if (m_hEncoder && m_fpOut) status = WriteOutput(encEncode(m_hEncoder, nullptr, 0, m_pOutBuffer.get(), m_dwOutBufferSize));
  // A close failure replaces only an OK status, so a flush error is the one reported.
  if (m_fpOut && fclose(m_fpOut) != 0 && status == MIVU_OK) status = MIVU_FILEWRITE_ERROR;
  m_fpOut = nullptr;
  return status;
}

int CEncoderFaacDll::DeInitEncoder() {
  Unload();
  return BaseDeInitEncoder();
}
