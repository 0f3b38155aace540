/*
 * Drives the TwinVQ library tvqenc.so and writes the VQF file around its output. The constructor
 * loads the library only to read its version text, which decides availability and the shown name.
 * InitEncoder loads it for the job and resolves each entry point. OpenStream initialises the coder
 * from a header record, opens the file, reads frame size and channel count, and writes the VQF
 * header. Each EncodeChunk then encodes exactly one frame and packs its indexes, and CloseStream
 * flushes two silent frames, terminates the coder and closes the file.
 */
#include "encoders/EncoderNttVqfDll.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Trace.h"

namespace {

constexpr const char* kDllName = "tvqenc.so";
constexpr const char* kSubFolder = "encoders/libraries/libnttvqf/Dll";

// Zeroes the whole field and copies at most size - 1 bytes, so the text always ends in a NUL and
// longer texts are cut. size must be at least 1.
void CopyText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

CEncoderNttVqfDll::CEncoderNttVqfDll() {
  m_strEncoderName = "NTT VQF (TwinVQ) Encoder ";
  m_strDllName = kDllName;
  strExtention = "vqf";
  m_nEncoderID = ENCODER_NTTVQF_DLL;
  m_bChunkSupport = true;
  bOnTheFlyEncoding = true;
  nMode = 1;
  nBitRate = 48;
  LoadSettings();

  m_bAvailable = false;
  void* dll = LoadEncoderDll(kDllName, kSubFolder, false);
  TVQ_GETVERSIONID version = nullptr;
  char text[TVQ_VERSION_TEXT_LENGTH + 4] = "";
  if (dll && ResolveDllFunction(dll, "TvqGetVersionID", version) && version(0, text) == 0) {
    // The terminator is forced after the call, so an unterminated version text still ends within
    // the buffer.
    text[TVQ_VERSION_TEXT_LENGTH] = '\0';
    m_strVersion = text;
    m_strEncoderName += m_strVersion;
    m_bAvailable = true;
  } else {
    m_strEncoderName += GetString(3164);
  }
  // The probe handle is released whatever the outcome; InitEncoder loads its own.
  UnloadEncoderDll(dll);
}

CEncoderNttVqfDll::~CEncoderNttVqfDll() { Unload(); }

void CEncoderNttVqfDll::Unload() {
  // The coder is terminated only after a successful initialisation, and before the library holding
  // encTerminate is unloaded.
  if (m_bInitialised && encTerminate) encTerminate(m_pIndex.get());
  m_bInitialised = false;
  UnloadEncoderDll(m_hDll);
  m_hDll = nullptr;
}

int CEncoderNttVqfDll::InitEncoder(CEncoderTask* pTask) {
  CEncoder::InitEncoder(pTask);
  // Drops any handle and coder state left from an earlier job before loading again.
  Unload();
  m_hDll = LoadEncoderDll(kDllName, kSubFolder, true);
  if (!m_hDll) return MIVU_ERROR;
  const bool resolved = ResolveDllFunction(m_hDll, "TvqGetVersionID", getVersionID) &&
                        ResolveDllFunction(m_hDll, "TvqEncInitialize", encInitialize) &&
                        ResolveDllFunction(m_hDll, "TvqEncGetFrameSize", encGetFrameSize) &&
                        ResolveDllFunction(m_hDll, "TvqEncGetNumChannels", encGetNumChannels) &&
                        ResolveDllFunction(m_hDll, "TvqEncGetConfInfo", encGetConfInfo) &&
                        ResolveDllFunction(m_hDll, "TvqEncGetVectorInfo", encGetVectorInfo) &&
                        ResolveDllFunction(m_hDll, "TvqEncUpdateVectorInfo", encUpdateVectorInfo) &&
                        ResolveDllFunction(m_hDll, "TvqEncodeFrame", encodeFrame) &&
                        ResolveDllFunction(m_hDll, "TvqEncTerminate", encTerminate);
  if (!resolved) {
    Unload();
    return MIVU_ERROR;
  }
  return MIVU_OK;
}

TvqHeaderInfo CEncoderNttVqfDll::HeaderRecord(const std::string& strFileName, int nRate) const {
  TvqHeaderInfo h{};
  CopyText(h.identifier, sizeof h.identifier, m_strVersion);
  const int channels = GetOutputStereo() ? 2 : 1;
  h.channelMode = channels - 1;
  // The header holds the total rate and the rate in kHz: 48 kbit/s per channel in stereo gives 96,
  // and 44100 Hz gives 44.
  h.bitRate = nBitRate * channels;
  h.samplingRate = nRate / 1000;
  if (m_pTask) {
    CopyText(h.name, sizeof h.name, m_pTask->m_strTrackName);
    CopyText(h.author, sizeof h.author, m_pTask->m_strArtist);
    CopyText(h.rights, sizeof h.rights, m_pTask->m_strAlbum);
  }
  CopyText(h.comment, sizeof h.comment, Config().ID3Comment);
  CopyText(h.file, sizeof h.file, strFileName);
  return h;
}

int CEncoderNttVqfDll::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderNttVqfDll, "CEncoderNttVqfDll::OpenStream(%s, %d, %d)\n", strFileName.c_str(),
                   nRate, nChannels);
  if (!encInitialize) return MIVU_ERROR;
  m_nInputChannels = nChannels;
  const bool stereo = GetOutputStereo();
  m_bDownMixToMono = !stereo && nChannels == 2;
  m_bUpMixToStereo = stereo && nChannels == 1;
  TvqHeaderInfo header = HeaderRecord(strFileName, nRate);
  TvqEncSetup setup{16};
  if (encInitialize(&header, &setup, m_pIndex.get(), 1) != 0) return MIVU_ERROR;
  m_bInitialised = true;

  const std::string fileName = strFileName + "." + strExtention;
  if (!m_bitFile.Open(fileName)) {
    PLYM_TRACE0(TraceModule::EncoderNttVqfDll, "%s: File open error.\n", fileName.c_str());
    return MIVU_ERROR;
  }
  encGetConfInfo(&m_conf);
  encGetVectorInfo(&m_vectors);
  m_nFrameSize = encGetFrameSize();
  m_nCodecChannels = encGetNumChannels();
  // The library's sizes are checked before any buffer is sized from them.
  if (m_nFrameSize <= 0 || m_nCodecChannels < 1 || m_nCodecChannels > TVQ_MAX_CHANNELS) return MIVU_ERROR;
  // One frame of interleaved samples per codec channel, e.g. a frame size of 1024 in stereo gives
  // 2048. The size is doubled when down-mixing, because two input channels feed each mono sample.
  m_dwInBufferSize = uint32_t(m_nFrameSize * m_nCodecChannels);
  if (m_bDownMixToMono) m_dwInBufferSize *= 2;
  // With nothrow a failed allocation leaves m_pFrame null, which the next line reports as an
  // error.
  m_pFrame.reset(new (std::nothrow) float[size_t(m_nFrameSize) * size_t(m_nCodecChannels)]);
  if (!m_bitFile.WriteBytes(BuildVqfHeader(header)) || !m_pFrame) return MIVU_ERROR;
  return InitInputStream();
}

int CEncoderNttVqfDll::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_bInitialised || !m_bitFile.IsOpen()) return MIVU_ERROR;
  // A null or empty call yields no samples, so the frame below is pure silence; CloseStream relies
  // on this.
  const uint32_t k = pbsInSamples && dwNumSamples ? ProcessInput(pbsInSamples, dwNumSamples) : 0;
  const int16_t* in = m_pInBuffer.get();
  float* frame = m_pFrame.get();
  const uint32_t size = uint32_t(m_nFrameSize);
  // Zero-filling pads a short last chunk with silence.
  std::fill(frame, frame + size_t(size) * size_t(m_nCodecChannels), 0.0f);
  // The library takes planar input. Interleaved pairs are split so channel 0 fills frame[0..size)
  // and channel 1 fills frame[size..2*size), keeping the 16-bit values unscaled.
  if (m_nCodecChannels == 2) {
    for (uint32_t j = 0; j < k / 2 && j < size; ++j) {
      frame[j] = in[2 * j];
      frame[size + j] = in[2 * j + 1];
    }
  } else {
    for (uint32_t j = 0; j < k && j < size; ++j) frame[j] = in[j];
  }
  // Every call emits exactly one frame, even when fewer samples than a frame arrived.
  encodeFrame(frame, m_pIndex.get());
  PackVqfFrame(m_bitFile, *m_pIndex, m_conf, m_vectors, m_nCodecChannels, encUpdateVectorInfo);
  return MIVU_OK;
}

int CEncoderNttVqfDll::CloseStream() {
  int status = MIVU_OK;
  if (m_bInitialised && m_bitFile.IsOpen()) {
    // Two frames of silence carry the codec's delay out.
    EncodeChunk(nullptr, 0);
    EncodeChunk(nullptr, 0);
  }
  if (m_bInitialised) encTerminate(m_pIndex.get());
  m_bInitialised = false;
  // A failing close is reported as a write error; the results of the silent frames are not
  // checked.
  if (m_bitFile.IsOpen() && !m_bitFile.Close()) status = MIVU_FILEWRITE_ERROR;
  BaseCloseStream();
  return status;
}

int CEncoderNttVqfDll::DeInitEncoder() {
  // The frame buffer is released before the library is unloaded.
  m_pFrame.reset();
  Unload();
  return BaseDeInitEncoder();
}
