/*
 * Encodes Ogg Vorbis with the linked libvorbis and libogg and writes the pages to the file itself.
 * OpenStream sets up the library in quality mode or with managed bit rates, adds the album
 * comments and writes the three header packets on pages of their own. Each EncodeChunk converts
 * samples to floats, hands them over and writes every packet and page the library releases; a call
 * without samples ends the stream. CloseStream sends that end if still needed, frees the library
 * state and closes the file. m_bLibraryOpen and m_bStreamDone keep state from being cleared twice
 * and pages from being written after the end.
 */
#include "encoders/EncoderVorbisDll.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <chrono>

#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "encoders/AlbumComments.h"

namespace {

void ShowError(const std::string& text) { plym::UI().ShowMessage(text, plym::MessageKind::Error); }

// The vendor text of the linked library, as a decoder reads it from the comment header.
std::string LibraryVendor() {
  // Sets up a throwaway stereo 44.1 kHz, 192 kbit/s stream only to produce headers, then parses
  // them back. The result is empty if setup or parsing fails.
  std::string vendor;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init(&vi, 2, 44100, -1, 192000, -1) == 0) {
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    ogg_packet header[3];
    vorbis_analysis_headerout(&vd, &vc, &header[0], &header[1], &header[2]);
    vorbis_info readInfo;
    vorbis_comment readComment;
    vorbis_info_init(&readInfo);
    vorbis_comment_init(&readComment);
    bool ok = true;
    // The headers must be read in order; ok stops the feeding after the first failure.
    for (ogg_packet& packet : header) ok = ok && vorbis_synthesis_headerin(&readInfo, &readComment, &packet) == 0;
    if (ok && readComment.vendor) vendor = readComment.vendor;
    vorbis_comment_clear(&readComment);
    vorbis_info_clear(&readInfo);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
  }
  vorbis_info_clear(&vi);
  return vendor;
}

}  // namespace

CEncoderVorbisDll::CEncoderVorbisDll() {
  m_strEncoderName = "Ogg Vorbis Encoder ";
  strExtention = "ogg";
  m_nEncoderID = ENCODER_VORBIS_DLL;
  m_bChunkSupport = true;
  nMode = 0;
  nBitRate = nMinBitRate = nMaxBitRate = 0;
  // 66036 is 65536 + 500, and GetQuality reads the low 16 bits, 500, as 0.5.
  nUser1 = 66036;  // quality 0.5, quality setting on
  bOnTheFlyEncoding = true;
  LoadSettings();
  // The libraries are linked into the program: the encoder is always there.
  m_bAvailable = true;
  m_strEncoderName += "(" + LibraryVendor() + ")";
}

CEncoderVorbisDll::~CEncoderVorbisDll() { CloseStream(); }

float CEncoderVorbisDll::GetQuality() const {
  // The low 16 bits are signed thousandths, clamped to -0.1..1.0. So 500 gives 0.5, 0xFF9C (-100)
  // gives -0.1, and 2000 gives 1.0.
  const float q = float(int16_t(nUser1 & 0xFFFF)) * 0.001f;
  return std::clamp(q, -0.1f, 1.0f);
}

int CEncoderVorbisDll::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderVorbisDll, "CEncoderVorbisDll::OpenStream(%s, %d, %d)\n",
                   strFileName.c_str(), nRate, nChannels);
  // Zero or negative settings become -1, which libvorbis takes as no limit. If all three are
  // unset, the nominal rate falls back to 160 kbit/s.
  long maximum = nMaxBitRate > 0 ? nMaxBitRate * 1000L : -1;
  long minimum = nMinBitRate > 0 ? nMinBitRate * 1000L : -1;
  long nominal = nBitRate > 0 ? nBitRate * 1000L : -1;
  if (maximum == -1 && minimum == -1 && nominal == -1) nominal = 160000;
  m_bStreamDone = false;

  m_nInputChannels = nChannels;
  // Only mode 3 in the low 16 bits gives mono, so a stereo source is then down-mixed.
  m_nOutChannels = (nMode & 0xFFFF) == 3 ? 1 : 2;
  m_bDownMixToMono = m_nOutChannels == 1 && nChannels == 2;
  m_bUpMixToStereo = m_nOutChannels == 2 && nChannels == 1;

  vorbis_info_init(&m_vi);
  int result;
  if (UsesQuality()) {
    PLYM_TRACE0(TraceModule::EncoderVorbisDll, "CEncoderVorbisDll::OpenStream, using quality option %f\n",
                double(GetQuality()));
    result = vorbis_encode_init_vbr(&m_vi, m_nOutChannels, nRate, GetQuality());
  } else {
    PLYM_TRACE0(TraceModule::EncoderVorbisDll, "CEncoderVorbisDll::OpenStream, managed bit rate, %ld %ld %ld\n",
                minimum, nominal, maximum);
    result = vorbis_encode_init(&m_vi, m_nOutChannels, nRate, maximum, nominal, minimum);
  }
  if (result != 0) {
    // Only the info is cleared and m_bLibraryOpen stays false, so CloseStream touches no other
    // library state.
    vorbis_info_clear(&m_vi);
    ShowError(GetString(3192));
    return MIVU_ERROR;
  }

  vorbis_comment_init(&m_vc);
  for (const auto& [name, value] : AlbumComments(m_pTask))
    vorbis_comment_add_tag(&m_vc, name.c_str(), value.c_str());

  vorbis_analysis_init(&m_vd, &m_vi);
  vorbis_block_init(&m_vd, &m_vb);
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // The serial number comes from the clock, so files written at different times get different
  // serials.
  ogg_stream_init(&m_os, int(ticks.count()));
  // From here on ClearLibraryState has state to free; CloseStream runs it even if opening the file
  // below fails.
  m_bLibraryOpen = true;

  const std::string fileName = strFileName + "." + strExtention;
  m_fpOut = fopen(fileName.c_str(), "wb");
  if (!m_fpOut) {
    ShowError(FormatString(3137, fileName.c_str()));
    return MIVU_FILEOPEN_ERROR;
  }

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&m_vd, &m_vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&m_os, &header);
  ogg_stream_packetin(&m_os, &comments);
  ogg_stream_packetin(&m_os, &codebooks);
  // The headers end on a page of their own, so audio starts on a fresh page.
  int status = WritePages(true);

  m_dwInBufferSize = uint32_t(nChannels) * 1024;
  if (m_bDownMixToMono) m_dwInBufferSize *= 2;
  if (status == MIVU_OK) status = InitInputStream();
  return status;
}

int CEncoderVorbisDll::WritePages(bool flush) {
  // flush forces out whatever is buffered, even a partial page, while pageout returns only full
  // pages.
  while (flush ? ogg_stream_flush(&m_os, &m_og) : ogg_stream_pageout(&m_os, &m_og)) {
    if (fwrite(m_og.header, 1, size_t(m_og.header_len), m_fpOut) != size_t(m_og.header_len) ||
        fwrite(m_og.body, 1, size_t(m_og.body_len), m_fpOut) != size_t(m_og.body_len)) {
      // Marking the stream done makes later EncodeChunk calls refuse, and keeps CloseStream from
      // trying to end it.
      m_bStreamDone = true;
      return MIVU_FILEWRITE_ERROR;
    }
    if (ogg_page_eos(&m_og)) m_bStreamDone = true;
  }
  return MIVU_OK;
}

int CEncoderVorbisDll::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (m_bStreamDone || !m_bLibraryOpen || !m_fpOut) return MIVU_ERROR;
  // A zero count skips ProcessInput, so frames stays 0, which signals end of stream below.
  const uint32_t m = dwNumSamples ? ProcessInput(pbsInSamples, dwNumSamples) : 0;
  const int frames = int(m / uint32_t(m_nOutChannels));
  if (frames > 0) {
    float** buffer = vorbis_analysis_buffer(&m_vd, frames);
    const int16_t* in = m_pInBuffer.get();
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < m_nOutChannels; ++c) buffer[c][i] = in[i * m_nOutChannels + c] * (1.0f / 32768.0f);
  }
  // No frames tells the library that the stream ends.
  vorbis_analysis_wrote(&m_vd, frames);

  int status = MIVU_OK;
  // Takes every block the library can analyse now, and for each block every packet the bit-rate
  // manager releases. A write error stops both loops.
  while (status == MIVU_OK && vorbis_analysis_blockout(&m_vd, &m_vb) == 1) {
    vorbis_analysis(&m_vb, nullptr);
    vorbis_bitrate_addblock(&m_vb);
    while (status == MIVU_OK && vorbis_bitrate_flushpacket(&m_vd, &m_op)) {
      ogg_stream_packetin(&m_os, &m_op);
      status = WritePages(false);
    }
  }
  return status;
}

int CEncoderVorbisDll::CloseStream() {
  int status = MIVU_OK;
  // The stream is ended only once: after an end-of-stream page or a write error, m_bStreamDone is
  // already set.
  if (m_bLibraryOpen && m_fpOut && !m_bStreamDone) status = EncodeChunk(nullptr, 0);
  ClearLibraryState();
  // A close error is reported only when nothing failed before it.
  if (m_fpOut && fclose(m_fpOut) != 0 && status == MIVU_OK) status = MIVU_FILEWRITE_ERROR;
  m_fpOut = nullptr;
  return status;
}

void CEncoderVorbisDll::ClearLibraryState() {
  // Returning early makes repeated calls, from CloseStream and the destructor, free nothing twice.
  if (!m_bLibraryOpen) return;
  ogg_stream_clear(&m_os);
  vorbis_block_clear(&m_vb);
  vorbis_dsp_clear(&m_vd);
  vorbis_comment_clear(&m_vc);
  vorbis_info_clear(&m_vi);
  m_bLibraryOpen = false;
}
