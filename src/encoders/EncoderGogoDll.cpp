/*
 * Encodes MP3 through the Gogo library, which pulls its input through a callback rather than
 * taking buffers. EncodeChunk publishes the conditioned chunk in thread-local variables and calls
 * processFrame. The library then calls SupplySamples to copy the chunk, and EncodeChunk clears the
 * variables afterwards. OpenStream configures the output file, mode, bitrate, rates, VBR and CPU
 * units, and checks the configuration before any frame. CloseStream closes the coder. m_bWorking
 * and m_bCoding record which of the library's two setups are active, so Unload undoes only those.
 */
#include "encoders/EncoderGogoDll.h"

#include <algorithm>
#include <cstring>

#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"

namespace {

constexpr const char* kDllName = "Gogo.so";
constexpr const char* kSubFolder = "encoders/libraries/gogo/Dll";

// The conditioned samples of the current EncodeChunk, for the supplier. The library calls the
// supplier from within MPGE_processFrame, on the thread that encodes.
thread_local const uint8_t* t_pInput = nullptr;
// Byte count of the published chunk; zero whenever no chunk is being encoded.
thread_local unsigned long t_nInputBytes = 0;

// Copies the requested bytes from the published chunk; a short last chunk is completed with
// silence rather than with what an earlier chunk left in the buffer.
int SupplySamples(void* buffer, unsigned long length) {
  // A request for 4608 bytes with 1000 published copies 1000 and zero-fills the remaining 3608.
  // The supplier always reports success.
  const unsigned long n = std::min(length, t_nInputBytes);
  if (n) std::memcpy(buffer, t_pInput, n);
  if (n < length) std::memset(static_cast<uint8_t*>(buffer) + n, 0, length - n);
  return 0;
}

void ShowError(const std::string& text) { plym::UI().ShowMessage(text, plym::MessageKind::Error); }

}  // namespace

CEncoderGogoDll::CEncoderGogoDll() {
  m_strEncoderName = "Gogo-no-coda Encoder ";
  m_strDllName = kDllName;
  strExtention = "mp3";
  m_nEncoderID = ENCODER_GOGO_DLL;
  m_bChunkSupport = true;
  bOnTheFlyEncoding = true;
  m_bSeveralAtOnce = false;  // the library holds a single encoder (ME_BUSY for a second one)
  m_bId3V1Support = m_bId3V2Support = true;
  m_bRiffWavSupport = true;
  nMode = 2;  // joint stereo
  LoadSettings();

  // Availability comes only from whether the probe load succeeds; the version text is added when
  // the library exports it, and the library is released again afterwards.
  m_bAvailable = false;
  void* dll = LoadEncoderDll(kDllName, kSubFolder, false);
  if (!dll) {
    m_strEncoderName += GetString(3164);
    return;
  }
  m_bAvailable = true;
  MPGE_GETVERSION version = nullptr;
  if (ResolveDllFunction(dll, "MPGE_getVersion", version)) {
    unsigned long code = 0;
    char text[260] = "";
    version(&code, text);
    m_strEncoderName += "(" + GetString(3165) + " " + text + ")";
  }
  UnloadEncoderDll(dll);
}

CEncoderGogoDll::~CEncoderGogoDll() { Unload(); }

void CEncoderGogoDll::Unload() {
  // The coder is closed before the work is ended, and each is undone only if it was started.
  if (m_bCoding && closeCoder) closeCoder();
  if (m_bWorking && endCoder) endCoder();
  m_bCoding = m_bWorking = false;
  UnloadEncoderDll(m_hDll);
  m_hDll = nullptr;
}

int CEncoderGogoDll::InitEncoder(CEncoderTask* pTask) {
  CEncoder::InitEncoder(pTask);
  // The library holds a single encoder, so any earlier instance is closed and unloaded before
  // loading again.
  Unload();
  m_hDll = LoadEncoderDll(kDllName, kSubFolder, true);
  if (!m_hDll) return MIVU_ERROR;
  const bool resolved = ResolveDllFunction(m_hDll, "MPGE_initializeWork", initializeWork) &&
                        ResolveDllFunction(m_hDll, "MPGE_setConfigure", setConfigure) &&
                        ResolveDllFunction(m_hDll, "MPGE_getConfigure", getConfigure) &&
                        ResolveDllFunction(m_hDll, "MPGE_detectConfigure", detectConfigure) &&
                        ResolveDllFunction(m_hDll, "MPGE_processFrame", processFrame) &&
                        ResolveDllFunction(m_hDll, "MPGE_closeCoder", closeCoder) &&
                        ResolveDllFunction(m_hDll, "MPGE_endCoder", endCoder) &&
                        ResolveDllFunction(m_hDll, "MPGE_getVersion", getVersion) &&
                        ResolveDllFunction(m_hDll, "MPGE_getUnitStates", getUnitStates);
  if (!resolved) {
    ShowError(FormatString(3135, kDllName));
    Unload();
    return MIVU_ERROR;
  }
  // Only ME_NOERR keeps the library loaded. ME_NOFPU and ME_BUSY show their own messages, other
  // results fail silently, and every failure unloads.
  switch (initializeWork()) {
    case ME_NOERR:
      m_bWorking = true;
      return MIVU_OK;
    case ME_NOFPU: ShowError(GetString(3139)); break;
    case ME_BUSY: ShowError(GetString(3463)); break;
    default: break;
  }
  Unload();
  return MIVU_ERROR;
}

int CEncoderGogoDll::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderGogoDll, "CEncoderGogoDll::OpenStream(%s, %d, %d)\n", strFileName.c_str(),
                   nRate, nChannels);
  if (!m_bWorking) return MIVU_ERROR;
  m_nInputChannels = nChannels;
  m_strOutFile = strFileName + "." + strExtention;
  // The input is 16-bit samples at the input rate and channel count, delivered by SupplySamples.
  m_input = MCP_INPDEV_USERFUNC{SupplySamples, -1, 16, nRate, nChannels};
  setConfigure(MC_INPUTFILE, MC_INPDEV_USERFUNC, reinterpret_cast<UPARAM>(&m_input));
  setConfigure(MC_OUTPUTFILE, MC_OUTDEV_FILE, reinterpret_cast<UPARAM>(m_strOutFile.c_str()));
  setConfigure(MC_ENCODEMODE, UPARAM(nMode), 0);
  setConfigure(MC_BITRATE, UPARAM(nBitRate), 0);
  setConfigure(MC_INPFREQ, UPARAM(nRate), 0);
  setConfigure(MC_OUTFREQ, UPARAM(OutputRate(nRate)), 0);
  setConfigure(MC_USEPSY, (nUser1 >> 1) & 1, 0);
  setConfigure(MC_USELPF16, (nUser1 >> 2) & 1, 0);
  // All CPU units are switched off first; the block below then turns on at most one of them.
  for (UPARAM unit : {MC_USEMMX, MC_USE3DNOW, MC_USESSE, MC_USEE3DNOW}) setConfigure(unit, 0, 0);
  // A VbrChoice of 0 leaves constant bitrate; any other choice n is passed as n - 1, so 3 becomes
  // 2.
  if (VbrChoice() > 0) setConfigure(MC_VBR, UPARAM(VbrChoice() - 1), 0);
  // With nUser1 bit 0 set, the first unit bit that matches, in the order tested, picks the single
  // unit to enable. When no bit matches, every unit stays off.
  if (nUser1 & 1) {
    unsigned long units = 0;
    getUnitStates(&units);
    const UPARAM unit = units & MU_tSSE2 ? MC_USEE3DNOW
                        : units & MU_t3DN ? MC_USE3DNOW
                        : units & MU_tSSE ? MC_USESSE
                        : units & MU_tMMX ? MC_USEMMX
                                          : 0;
    if (unit) setConfigure(unit, 1, 0);
  }
  // Emphasis is set off explicitly only for mode 0.
  if (nMode == 0) setConfigure(MC_EMPHASIS, 0, 0);
  // A configuration the library refuses would only fail at the first frame, without a reason.
  switch (detectConfigure()) {
    case ME_NOERR: break;
    case ME_WRITEERROR: ShowError(FormatString(3137, m_strOutFile.c_str())); return MIVU_ERROR;
    case ME_PARAMERROR: ShowError(GetString(3163)); return MIVU_ERROR;
    default: ShowError(GetString(3136)); return MIVU_ERROR;
  }
  m_bCoding = true;
  // Each chunk holds one library frame of samples for each input channel.
  m_dwInBufferSize = uint32_t(nChannels) * MPGE_FRAME_SAMPLES;
  // Clears any chunk left published, so a supplier call outside EncodeChunk yields silence.
  t_pInput = nullptr;
  t_nInputBytes = 0;
  return InitInputStream();
}

int CEncoderGogoDll::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_bCoding) return MIVU_ERROR;
  const uint32_t n = ProcessInput(pbsInSamples, dwNumSamples);
  t_pInput = reinterpret_cast<const uint8_t*>(m_pInBuffer.get());
  // The supplier counts bytes: for example, 2304 conditioned samples are 4608 bytes.
  t_nInputBytes = n * sizeof(int16_t);
  const MERET result = processFrame();
  // Cleared right after the frame, so the pointer never outlives the chunk's buffer contents.
  t_pInput = nullptr;
  t_nInputBytes = 0;
  return result == ME_NOERR ? MIVU_OK : result == ME_WRITEERROR ? MIVU_FILEWRITE_ERROR : MIVU_ERROR;
}

int CEncoderGogoDll::CloseStream() {
  int status = MIVU_OK;
  if (m_bCoding) {
    const MERET result = closeCoder();
    // A library write error maps to a file write error, and any other failure maps to a general
    // error.
    if (result != ME_NOERR) status = result == ME_WRITEERROR ? MIVU_FILEWRITE_ERROR : MIVU_ERROR;
    m_bCoding = false;
  }
  // The base stream cleanup runs whether or not the coder was open.
  BaseCloseStream();
  return status;
}

int CEncoderGogoDll::DeInitEncoder() {
  Unload();
  return BaseDeInitEncoder();
}
