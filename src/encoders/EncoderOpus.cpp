/*
 * Writes Ogg Opus through libopusenc, while this class does the file I/O through two static
 * callbacks that receive the object as their user pointer. OpenStream opens the file, builds the
 * comments, creates the encoder and applies the settings. EncodeChunk passes converted interleaved
 * samples on, and CloseStream drains and destroys the encoder. m_bWriteFailed is shared between
 * the callbacks and the methods, so a write error raised inside the library still surfaces as
 * MIVU_FILEWRITE_ERROR.
 */
#include "encoders/EncoderOpus.h"

#include <opus.h>
#include <opusenc.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "encoders/AlbumComments.h"

CEncoderOpus::CEncoderOpus() {
  m_strEncoderName = "Opus Encoder ";
  strExtention = "opus";
  m_nEncoderID = ENCODER_OPUS;
  m_bChunkSupport = true;
  bOnTheFlyEncoding = true;
  nBitRate = 128;
  nMode = 0;
  nUser1 = kVbr;
  nUser2 = 10;  // complexity
  nVersion = 3;  // 20 ms
  strUser1 = kApplications[0];
  LoadSettings();
  // Set again after LoadSettings, so the extension is always opus.
  strExtention = "opus";
  m_strEncoderName += std::string("(") + opus_get_version_string() + ")";
}

// Destruction finishes any open stream, so the file is drained and closed even without an explicit
// CloseStream.
CEncoderOpus::~CEncoderOpus() { CloseStream(); }

// Clamps to the range Opus accepts: 4 gives 6000, 128 gives 128000 and 600 gives 510000.
int CEncoderOpus::BitRate() const { return std::clamp(nBitRate, 6, 510) * 1000; }

int CEncoderOpus::Write(void* user, const unsigned char* data, int length) {
  auto* self = static_cast<CEncoderOpus*>(user);
  // A non-zero return tells libopusenc the write failed, and the flag keeps that cause for
  // EncodeChunk and CloseStream.
  if (!self->m_fpOut || fwrite(data, 1, size_t(length), self->m_fpOut) != size_t(length)) {
    self->m_bWriteFailed = true;
    return 1;
  }
  return 0;
}

int CEncoderOpus::Close(void* user) {
  auto* self = static_cast<CEncoderOpus*>(user);
  // Clearing m_fpOut makes a second call, from CloseStream after the drain, leave the file alone.
  if (self->m_fpOut && fclose(self->m_fpOut) != 0) self->m_bWriteFailed = true;
  self->m_fpOut = nullptr;
  return self->m_bWriteFailed ? 1 : 0;
}

void CEncoderOpus::Fail(const std::string& why) {
  m_strLastError = why;
  PLYM_TRACE0(TraceModule::Encode, "Opus: %s\n", why.c_str());
  plym::UI().ShowMessage(why, plym::MessageKind::Error);
}

int CEncoderOpus::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::Encode, "CEncoderOpus::OpenStream(%s, %d, %d)\n", strFileName.c_str(), nRate,
                   nChannels);
  m_nInputChannels = nChannels;
  // nMode 1 gives mono; any other value gives stereo.
  m_nOutChannels = nMode == 1 ? 1 : 2;
  m_bDownMixToMono = m_nOutChannels == 1 && nChannels == 2;
  m_bUpMixToStereo = m_nOutChannels == 2 && nChannels == 1;
  m_bWriteFailed = false;

  const std::string fileName = strFileName + "." + strExtention;
  m_fpOut = fopen(fileName.c_str(), "wb");
  if (!m_fpOut) {
    Fail(FormatString(3137, fileName.c_str()));
    return MIVU_FILEOPEN_ERROR;
  }

  OggOpusComments* comments = ope_comments_create();
  if (!comments) return MIVU_OUTOFMEMORY;
  for (const auto& [name, value] : AlbumComments(m_pTask)) ope_comments_add(comments, name.c_str(), value.c_str());
  // Static, so the callback table outlives any encoder that refers to it.
  static const OpusEncCallbacks kCallbacks = {&CEncoderOpus::Write, &CEncoderOpus::Close};
  int error = OPE_OK;
  // Opus codes at 48 kHz: the library converts the stream's rate itself and keeps the original rate
  // in the header.
  m_pEncoder = ope_encoder_create_callbacks(&kCallbacks, this, comments, nRate, m_nOutChannels, 0, &error);
  ope_comments_destroy(comments);
  if (!m_pEncoder) {
    Fail(FormatString(3750, ope_strerror(error)));
    return MIVU_ERROR;
  }

  int application = OPUS_APPLICATION_AUDIO;
  if (strUser1 == kApplications[1]) application = OPUS_APPLICATION_VOIP;
  if (strUser1 == kApplications[2]) application = OPUS_APPLICATION_RESTRICTED_LOWDELAY;
  // An out-of-range nVersion is clamped, so -1 gives 2.5 ms and 9 gives 60 ms. Adding the index to
  // the 2.5 ms constant selects the duration, e.g. the default 3 gives 20 ms.
  const int frameIndex = std::clamp(nVersion, 0, int(std::size(kFrameTenthsMs)) - 1);
  const int settings[][2] = {
      {OPUS_SET_BITRATE_REQUEST, BitRate()},
      {OPUS_SET_VBR_REQUEST, nUser1 == kCbr ? 0 : 1},
      {OPUS_SET_VBR_CONSTRAINT_REQUEST, nUser1 == kConstrainedVbr ? 1 : 0},
      {OPUS_SET_COMPLEXITY_REQUEST, std::clamp(nUser2, 0, 10)},
      {OPUS_SET_EXPERT_FRAME_DURATION_REQUEST, OPUS_FRAMESIZE_2_5_MS + frameIndex},
      {OPUS_SET_APPLICATION_REQUEST, application},
  };
  // The first rejected setting ends the stream with the library's message.
  for (const auto& [request, value] : settings) {
    if (int rc = ope_encoder_ctl(m_pEncoder, request, value); rc != OPE_OK) {
      Fail(FormatString(3750, ope_strerror(rc)));
      return MIVU_ERROR;
    }
  }
  // Room for 1920 sample frames of the input channels. It is doubled when down-mixing, as in the
  // other encoders.
  m_dwInBufferSize = uint32_t(nChannels) * 1920;
  if (m_bDownMixToMono) m_dwInBufferSize *= 2;
  return InitInputStream();
}

int CEncoderOpus::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_pEncoder) return MIVU_ERROR;
  const uint32_t n = ProcessInput(pbsInSamples, dwNumSamples);
  // n counts interleaved samples of the output channels, so dividing gives sample frames: 2048
  // stereo samples make 1024 frames.
  const int frames = int(n / uint32_t(m_nOutChannels));
  if (frames > 0 && ope_encoder_write(m_pEncoder, m_pInBuffer.get(), frames) != OPE_OK)
    return m_bWriteFailed ? MIVU_FILEWRITE_ERROR : MIVU_ERROR;
  return m_bWriteFailed ? MIVU_FILEWRITE_ERROR : MIVU_OK;
}

int CEncoderOpus::CloseStream() {
  int status = MIVU_OK;
  if (m_pEncoder) {
    // The drain writes the last pages (with the end trimmed by their granule position) and closes
    // the file through the close callback.
    if (ope_encoder_drain(m_pEncoder) != OPE_OK) status = MIVU_ERROR;
    ope_encoder_destroy(m_pEncoder);
    m_pEncoder = nullptr;
  }
  // Closes the file when no encoder was created or the drain left it open.
  if (m_fpOut) Close(this);
  if (m_bWriteFailed) status = MIVU_FILEWRITE_ERROR;
  return status;
}
