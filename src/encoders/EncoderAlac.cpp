/*
 * Wraps FFmpeg's ALAC encoder and its "ipod" MP4 muxer behind the encoder calls. OpenStream builds
 * the codec, frame, packet and stream and writes the header. EncodeChunk de-interleaves the
 * samples that ProcessInput returns into the planar frame, and sends the frame each time it fills.
 * CloseStream sends the last short frame, drains the encoder, writes the trailer and then tags the
 * finished file through TagLib. Release is the common teardown used by OpenStream, Fail,
 * CloseStream and the destructor.
 */
#include "encoders/EncoderAlac.h"

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <algorithm>
#include <exception>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "encoders/FfmpegLibrary.h"

CEncoderAlac::CEncoderAlac() {
  m_strEncoderName = "Apple Lossless Encoder (ALAC in MP4)";
  strExtention = "m4a";
  m_nEncoderID = ENCODER_ALAC;
  m_bChunkSupport = true;
  bOnTheFlyEncoding = true;
  nMode = 0;
  nUser1 = 2;  // compression level
  LoadSettings();
  // Set again after LoadSettings so a stored setting cannot change the extension.
  strExtention = "m4a";
  // Asking loads FFmpeg's module; only a job or a list of the encoders makes this object.
  m_ff = FfmpegCodecs();
  // Usable only when the module, the ALAC encoder and the ipod muxer are all present; otherwise
  // the name gets a suffix from the language table.
  m_bAvailable =
      m_ff && m_ff->avcodec_find_encoder(AV_CODEC_ID_ALAC) && m_ff->av_guess_format("ipod", nullptr, nullptr);
  if (!m_bAvailable) m_strEncoderName += GetString(3164);
}

CEncoderAlac::~CEncoderAlac() {
  // Finishes a stream still open, tags included, before the FFmpeg objects go; CloseStream does
  // nothing when no header was written.
  CloseStream();
  Release();
}

void CEncoderAlac::Release() {
  // Can run repeatedly: the FFmpeg free functions null the pointers they are given, and the format
  // context is nulled by hand. The output I/O context is closed before the context is freed.
  if (!m_ff) return;
  m_ff->av_packet_free(&m_pPacket);
  m_ff->av_frame_free(&m_pFrame);
  m_ff->avcodec_free_context(&m_pCodec);
  if (m_pFormat) {
    if (m_pFormat->pb) m_ff->avio_closep(&m_pFormat->pb);
    m_ff->avformat_free_context(m_pFormat);
    m_pFormat = nullptr;
  }
  m_pStream = nullptr;
  m_bHeaderWritten = false;
}

int CEncoderAlac::Fail(int status, const std::string& why) {
  m_strLastError = why;
  PLYM_TRACE0(TraceModule::Encode, "ALAC: %s\n", why.c_str());
  plym::UI().ShowMessage(why, plym::MessageKind::Error);
  Release();
  return status;
}

int CEncoderAlac::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::Encode, "CEncoderAlac::OpenStream(%s, %d, %d)\n", strFileName.c_str(), nRate,
                   nChannels);
  Release();
  m_nInputChannels = nChannels;
  // nMode 1 selects mono output; any other value gives stereo, and the flags tell ProcessInput
  // which way to mix.
  m_nOutChannels = nMode == 1 ? 1 : 2;
  m_bDownMixToMono = m_nOutChannels == 1 && nChannels == 2;
  m_bUpMixToStereo = m_nOutChannels == 2 && nChannels == 1;
  m_strFile = strFileName + "." + strExtention;
  m_nPending = 0;
  m_nPts = 0;

  if (!m_ff) return Fail(MIVU_ERROR, FormatString(3751, FfmpegCodecsError().c_str()));
  const AVCodec* codec = m_ff->avcodec_find_encoder(AV_CODEC_ID_ALAC);
  if (!codec || m_ff->avformat_alloc_output_context2(&m_pFormat, nullptr, "ipod", m_strFile.c_str()) < 0 || !m_pFormat)
    return Fail(MIVU_ERROR, FormatString(3751, "no ALAC encoder or MP4 muxer"));
  m_pCodec = m_ff->avcodec_alloc_context3(codec);
  m_pFrame = m_ff->av_frame_alloc();
  m_pPacket = m_ff->av_packet_alloc();
  m_pStream = m_ff->avformat_new_stream(m_pFormat, nullptr);
  if (!m_pCodec || !m_pFrame || !m_pPacket || !m_pStream) return Fail(MIVU_OUTOFMEMORY, GetString(3136));
  m_pCodec->sample_rate = nRate;
  // Planar 16-bit: each channel has its own plane, which is why EncodeChunk de-interleaves.
  m_pCodec->sample_fmt = AV_SAMPLE_FMT_S16P;
  m_ff->av_channel_layout_default(&m_pCodec->ch_layout, m_nOutChannels);
  m_pCodec->time_base = AVRational{1, nRate};
  m_pCodec->compression_level = std::clamp(nUser1, 0, 2);
  // Containers that want a global header get the codec setup in extradata rather than in the
  // packets.
  if (m_pFormat->oformat->flags & AVFMT_GLOBALHEADER) m_pCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (m_ff->avcodec_open2(m_pCodec, codec, nullptr) < 0 ||
      m_ff->avcodec_parameters_from_context(m_pStream->codecpar, m_pCodec) < 0)
    return Fail(MIVU_ERROR, FormatString(3751, "the ALAC encoder refused the stream"));
  m_pStream->time_base = m_pCodec->time_base;

  // frame_size is only known after avcodec_open2; the frame buffers are allocated for that many
  // samples per channel.
  m_pFrame->nb_samples = m_pCodec->frame_size;
  m_pFrame->format = m_pCodec->sample_fmt;
  m_pFrame->sample_rate = nRate;
  if (m_ff->av_channel_layout_copy(&m_pFrame->ch_layout, &m_pCodec->ch_layout) < 0 ||
      m_ff->av_frame_get_buffer(m_pFrame, 0) < 0)
    return Fail(MIVU_OUTOFMEMORY, GetString(3136));

  if (m_ff->avio_open(&m_pFormat->pb, m_strFile.c_str(), AVIO_FLAG_WRITE) < 0)
    return Fail(MIVU_FILEOPEN_ERROR, FormatString(3137, m_strFile.c_str()));
  if (m_ff->avformat_write_header(m_pFormat, nullptr) < 0)
    return Fail(MIVU_FILEWRITE_ERROR, FormatString(3137, m_strFile.c_str()));
  // This flag gates EncodeChunk and CloseStream, so the file is only written to after a complete
  // setup.
  m_bHeaderWritten = true;

  m_dwInBufferSize = uint32_t(nChannels) * 4096;
  if (m_bDownMixToMono) m_dwInBufferSize *= 2;
  return InitInputStream();
}

// Drains every packet that is ready. EAGAIN (the encoder needs more input) and EOF (after the
// flush) both end the loop without error. Timestamps are rescaled because the muxer may change the
// stream's time base while writing the header.
int CEncoderAlac::WritePackets() {
  for (;;) {
    const int r = m_ff->avcodec_receive_packet(m_pCodec, m_pPacket);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return MIVU_OK;
    if (r < 0) return MIVU_ERROR;
    m_ff->av_packet_rescale_ts(m_pPacket, m_pCodec->time_base, m_pStream->time_base);
    m_pPacket->stream_index = m_pStream->index;
    if (m_ff->av_interleaved_write_frame(m_pFormat, m_pPacket) < 0) return MIVU_FILEWRITE_ERROR;
  }
}

int CEncoderAlac::EncodePending() {
  if (m_nPending == 0) return MIVU_OK;
  // The last frame of a stream may be short.
  m_pFrame->nb_samples = m_nPending;
  // pts counts samples per channel in the 1/rate time base: with a frame size of 4096, the second
  // frame gets pts 4096.
  m_pFrame->pts = m_nPts;
  m_nPts += m_nPending;
  m_nPending = 0;
  if (m_ff->avcodec_send_frame(m_pCodec, m_pFrame) < 0) return MIVU_ERROR;
  const int status = WritePackets();
  // The encoder may keep a reference to the frame's buffers: give it fresh ones.
  if (m_ff->av_frame_make_writable(m_pFrame) < 0) return MIVU_OUTOFMEMORY;
  // Restores the full size, which EncodeChunk uses to measure the room left in the frame.
  m_pFrame->nb_samples = m_pCodec->frame_size;
  return status;
}

int CEncoderAlac::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_bHeaderWritten) return MIVU_ERROR;
  const uint32_t n = ProcessInput(pbsInSamples, dwNumSamples);
  const int16_t* in = m_pInBuffer.get();
  // n counts samples in output channels, so dividing by the channel count gives sample frames.
  const int frames = int(n / uint32_t(m_nOutChannels));
  const int frameSize = m_pCodec->frame_size;
  for (int done = 0; done < frames;) {
    // Fills only the room left in the frame: with a frame size of 4096, 4000 pending and 500
    // incoming, it takes 96, encodes the frame, and then takes the remaining 404.
    const int take = std::min(frames - done, frameSize - m_nPending);
    for (int c = 0; c < m_nOutChannels; ++c) {
      auto* plane = reinterpret_cast<int16_t*>(m_pFrame->data[c]) + m_nPending;
      for (int i = 0; i < take; ++i) plane[i] = in[size_t(done + i) * size_t(m_nOutChannels) + size_t(c)];
    }
    m_nPending += take;
    done += take;
    if (m_nPending == frameSize)
      if (int status = EncodePending(); status != MIVU_OK) return status;
  }
  return MIVU_OK;
}

int CEncoderAlac::CloseStream() {
  if (!m_bHeaderWritten) return MIVU_OK;
  // The partial last frame is sent first, then a null frame switches the encoder to draining so
  // WritePackets collects the rest.
  int status = EncodePending();
  if (status == MIVU_OK && m_ff->avcodec_send_frame(m_pCodec, nullptr) < 0) status = MIVU_ERROR;
  if (status == MIVU_OK) status = WritePackets();
  if (status == MIVU_OK && m_ff->av_write_trailer(m_pFormat) < 0) status = MIVU_FILEWRITE_ERROR;
  // The file is closed even after a failure, and Release runs before tagging so TagLib opens a
  // closed file.
  if (m_ff->avio_closep(&m_pFormat->pb) < 0 && status == MIVU_OK) status = MIVU_FILEWRITE_ERROR;
  m_bHeaderWritten = false;
  Release();
  if (status == MIVU_OK && m_pTask) {
    std::string error;
    if (!WriteMp4AlbumTags(m_strFile, *m_pTask, &error)) {
      m_strLastError = error;
      status = MIVU_FILEWRITE_ERROR;
    }
  }
  return status;
}

bool WriteMp4AlbumTags(const std::string& file, const CEncoderTask& task, std::string* error) {
  try {
    // Opened without reading audio properties; only the tag is needed.
    TagLib::MP4::File mp4(file.c_str(), false);
    TagLib::MP4::Tag* tag = mp4.isValid() ? mp4.tag() : nullptr;
    if (!tag) {
      if (error) *error = "cannot read the MP4 file " + file;
      return false;
    }
    auto text = [](const std::string& s) { return TagLib::String(s, TagLib::String::UTF8); };
    const CConfig& config = Config();
    auto set = [&](const char* item, const std::string& value) {
      // Empty values are skipped, so no empty items are written.
      if (!value.empty()) tag->setItem(item, TagLib::StringList(text(value)));
    };
    set("\251nam", task.m_strTrackName);
    set("\251ART", task.m_strArtist);
    set("\251alb", task.m_strAlbum);
    set("\251day", task.m_strYear);
    set("\251gen", task.m_strGenre);
    set("\251cmt", config.ID3Comment);
    set("\251too", config.ID3EncodedBy);
    // The number and the total both shift by the offset: track 3 of 10 with offset 2 becomes 5 of
    // 12. Track number 0 writes no item.
    if (task.m_nTrackNumber != 0)
      tag->setItem("trkn", TagLib::MP4::Item(task.m_nTrackNumber + task.m_nTrackOffset,
                                             task.m_nTotalTracks + task.m_nTrackOffset));
    if (!mp4.save()) {
      if (error) *error = "cannot write the tags of " + file;
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}
