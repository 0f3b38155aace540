#include "encoders/EncoderWAV.h"

#include "core/Trace.h"

namespace {
enum Container { kWav, kAiff, kAuBig, kAuLittle, kRawBig, kRawLittle };
}

CEncoderWAV::CEncoderWAV() {
  m_strEncoderName = "WAV Output Encoder";
  strExtention = "wav";
  m_nEncoderID = ENCODER_WAV;
  m_bChunkSupport = true;
  bOnTheFlyEncoding = true;
  LoadSettings();
  // The container decides the extension; settled now, so the output's name is known before the
  // stream opens.
  strExtention = ContainerExtension(nUser2);
}

CEncoderWAVFixed::CEncoderWAVFixed() { strExtention = "wav"; }

CEncoderWAV::~CEncoderWAV() { CloseStream(); }

int CEncoderWAV::FormatWord(int container, int encoding) {
  static const int kEncodings[] = {SF_FORMAT_PCM_16, SF_FORMAT_ULAW, SF_FORMAT_ALAW, SF_FORMAT_IMA_ADPCM,
                                   SF_FORMAT_MS_ADPCM};
  if (encoding < 0 || encoding > 4) encoding = 0;
  switch (container) {
    case kAiff:
      return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    case kAuBig:
    case kAuLittle:
      // AU offers PCM, u-law and A-law; a later choice falls back to A-law as on the page.
      return SF_FORMAT_AU | (container == kAuBig ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE) |
             kEncodings[encoding > 2 ? 2 : encoding];
    case kRawBig:
    case kRawLittle:
      // libsndfile refuses a raw file without an encoding; raw means 16-bit PCM here.
      return SF_FORMAT_RAW | (container == kRawBig ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE) | SF_FORMAT_PCM_16;
    default:
      return SF_FORMAT_WAV | kEncodings[encoding];
  }
}

const char* CEncoderWAV::ContainerExtension(int container) {
  static const char* const kExtensions[] = {"wav", "aiff", "au", "au", "raw", "raw"};
  return container >= 0 && container <= 5 ? kExtensions[container] : "wav";
}

int CEncoderWAV::OpenFile(const std::string& strFileName) {
  const std::string name = strFileName + "." + strExtention;
  m_pSndFile = sf_open(name.c_str(), SFM_WRITE, &m_wfInfo);
  if (!m_pSndFile) {
    PLYM_TRACE0(TraceModule::EncoderWAV, "sf_open(%s) failed: %s\n", name.c_str(), sf_strerror(nullptr));
    return MIVU_ERROR;
  }
  return MIVU_OK;
}

int CEncoderWAV::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderWAV, "CEncoderWAV::OpenStream(%s, %d, %d)\n", strFileName.c_str(), nRate,
                   nChannels);
  m_nInputChannels = nChannels;
  m_wfInfo = SF_INFO{};
  m_wfInfo.frames = -1;
  m_wfInfo.samplerate = nSampleRate;
  m_wfInfo.channels = nMode == 1 ? 1 : 2;
  m_wfInfo.sections = 1;
  m_wfInfo.format = FormatWord(nUser2, nUser1);
  strExtention = ContainerExtension(nUser2);
  // Any other rate than the stream's is converted with a band-limited resampler, so the header's
  // rate is always the rate of the samples.
  if (nSampleRate <= 0) m_wfInfo.samplerate = nRate;
  m_nConvertFromRate = nRate;
  m_nConvertToRate = m_wfInfo.samplerate;

  if (int status = OpenFile(strFileName); status != MIVU_OK) return status;

  m_dwInBufferSize = 8192;
  m_bDownMixToMono = !GetOutputStereo() && GetInputStereo();
  m_bUpMixToStereo = GetOutputStereo() && !GetInputStereo();
  if (m_bDownMixToMono) m_dwInBufferSize *= 2;
  return InitInputStream();
}

int CEncoderWAV::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_pSndFile) return MIVU_ERROR;
  const uint32_t n = ProcessInput(pbsInSamples, dwNumSamples);
  if (sf_write_short(m_pSndFile, m_pInBuffer.get(), n) != sf_count_t(n)) return MIVU_ERROR;
  return MIVU_OK;
}

int CEncoderWAV::CloseStream() {
  if (!m_pSndFile) return MIVU_OK;
  int status = MIVU_OK;
  while (const uint32_t n = DrainInput())
    if (sf_write_short(m_pSndFile, m_pInBuffer.get(), n) != sf_count_t(n)) status = MIVU_ERROR;
  // libsndfile frees the handle even when the close fails (the header could not be completed),
  // so it is never closed twice; the failure is the caller's to know.
  const int result = sf_close(m_pSndFile);
  m_pSndFile = nullptr;
  if (result != 0) return MIVU_FILEWRITE_ERROR;
  return status;
}

int CEncoderWAVFixed::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  m_nInputChannels = nChannels;
  m_wfInfo = SF_INFO{};
  m_wfInfo.frames = -1;
  m_wfInfo.samplerate = nRate;
  m_wfInfo.channels = nChannels;
  m_wfInfo.sections = 1;
  m_wfInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  m_nConvertFromRate = m_nConvertToRate = 0;
  strExtention = "wav";
  if (int status = OpenFile(strFileName); status != MIVU_OK) return status;
  m_bDownMixToMono = m_bUpMixToStereo = false;
  m_dwInBufferSize = 8192;
  if (int status = InitInputStream(); status != MIVU_OK) return status;
  m_strEncoderName = "PCM WAV file";
  return MIVU_OK;
}
