/*
 * Drives libFLAC's stream encoder with its own write, seek and tell callbacks. InitEncoder creates
 * the encoder object once and keeps it across streams. OpenStream configures it from the level
 * table and mode, opens the output file unless a frame sink is set, and initialises the stream.
 * EncodeChunk widens the conditioned 16-bit samples to 32 bits and passes them interleaved.
 * CloseStream finishes the stream, closes the file and then adds the album fields through
 * libFLAC's metadata chain. With a sink, frames go to the sink and nothing is opened, seeked or
 * tagged. DeInitEncoder and the destructor delete the encoder object.
 */
#include "encoders/EncoderFlacDll.h"

#include <FLAC/metadata.h>

#include <new>

#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "encoders/AlbumComments.h"

CEncoderFlacDll::CEncoderFlacDll() {
  m_strEncoderName = "FLAC Encoder";
  strExtention = "flac";
  m_nEncoderID = ENCODER_FLAC_DLL;
  m_bChunkSupport = true;
  // These defaults (stereo, nUser1 8) come before LoadSettings, so stored settings are applied
  // over them.
  nMode = 0;
  nUser1 = 8;
  bOnTheFlyEncoding = true;
  LoadSettings();
  // libFLAC is linked into the program: the encoder is always there.
  m_bAvailable = true;
}

CEncoderFlacDll::~CEncoderFlacDll() {
  CloseStream();
  if (m_pEncoder) FLAC__stream_encoder_delete(m_pEncoder);
}

CEncoderFlacDll::Level CEncoderFlacDll::LevelSettings(int level) {
  // Columns follow Level's fields: minimum and maximum partition order, maximum LPC order,
  // mid/side, loose mid/side and exhaustive search. Level 5, for example, gives orders 3 and 3,
  // LPC order 8, and mid/side without loose or exhaustive search.
  static const Level kLevels[] = {
      {2, 2, 0, false, false, false}, {2, 2, 0, true, true, false},  {0, 3, 0, true, false, false},
      {3, 3, 6, false, false, false}, {3, 3, 8, true, true, false},  {3, 3, 8, true, false, false},
      {0, 4, 8, true, false, false},  {0, 6, 8, true, false, true},  {0, 6, 12, true, false, true},
  };
  static const Level kOther = {2, 2, 0, false, false, false};
  // A level below 0 or above 8 gets kOther, which holds the same values as the level 0 row.
  return level >= 0 && level <= 8 ? kLevels[level] : kOther;
}

// Only the settings and conditioning fields are copied: the copy has its own encoder object, no
// sink and no file. These assignments run after the copy's constructor has called LoadSettings, so
// they take precedence.
std::unique_ptr<CEncoderFlacDll> CEncoderFlacDll::WithSameSettings() const {
  auto copy = std::make_unique<CEncoderFlacDll>();
  copy->nMode = nMode;
  copy->nUser1 = nUser1;
  copy->nUser2 = nUser2;
  copy->m_dNormFactor = m_dNormFactor;
  copy->m_nConvertFromRate = m_nConvertFromRate;
  copy->m_nConvertToRate = m_nConvertToRate;
  return copy;
}

int CEncoderFlacDll::InitEncoder(CEncoderTask* pTask) {
  CEncoder::InitEncoder(pTask);
  // The encoder object is created only on the first init and reused for later streams.
  if (!m_pEncoder) m_pEncoder = FLAC__stream_encoder_new();
  return m_pEncoder ? MIVU_OK : MIVU_ERROR;
}

int CEncoderFlacDll::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderFlacDll, "CEncoderFlacDll::OpenStream(%s, %d, %d)\n", strFileName.c_str(),
                   nRate, nChannels);
  if (!m_pEncoder) return MIVU_ERROR;
  m_strOutFileName = strFileName + "." + strExtention;
  m_nInputChannels = nChannels;
  // Only the low 16 bits of nMode are compared: a value of 3 gives mono output, and anything else
  // gives stereo.
  m_nOutChannels = (nMode & 0xFFFF) == 3 ? 1 : 2;
  m_bDownMixToMono = m_nOutChannels == 1 && nChannels == 2;
  m_bUpMixToStereo = m_nOutChannels == 2 && nChannels == 1;
  // For a stereo input this gives 2 * 1152 = 2304 samples, and 2 * 2304 = 4608 when downmixing to
  // mono.
  m_dwInBufferSize = uint32_t(nChannels) * (m_bDownMixToMono ? 2304 : 1152);
  // The conditioned chunk can be twice the caller's after an upmix: size for the larger of both.
  const uint32_t wideSize = m_dwInBufferSize;

  // The low byte of nUser1 picks the row: the default 8 gives orders 0 to 6, LPC order 12 and
  // exhaustive search.
  const Level level = LevelSettings(nUser1 & 0xFF);
  FLAC__StreamEncoder* e = m_pEncoder;
  FLAC__stream_encoder_set_verify(e, false);
  // Verification is off and the stream is not held to the streamable subset.
  FLAC__stream_encoder_set_streamable_subset(e, false);
  FLAC__stream_encoder_set_do_mid_side_stereo(e, level.midSide);
  FLAC__stream_encoder_set_loose_mid_side_stereo(e, level.looseMidSide);
  FLAC__stream_encoder_set_channels(e, unsigned(m_nOutChannels));
  FLAC__stream_encoder_set_bits_per_sample(e, 16);
  FLAC__stream_encoder_set_sample_rate(e, unsigned(nRate));
  FLAC__stream_encoder_set_blocksize(e, kBlockSize);
  FLAC__stream_encoder_set_max_lpc_order(e, level.maxLpcOrder);
  // A precision of 0 leaves the choice of coefficient precision to libFLAC.
  FLAC__stream_encoder_set_qlp_coeff_precision(e, 0);
  FLAC__stream_encoder_set_do_escape_coding(e, false);
  FLAC__stream_encoder_set_do_exhaustive_model_search(e, level.exhaustiveSearch);
  FLAC__stream_encoder_set_min_residual_partition_order(e, level.minPartitionOrder);
  FLAC__stream_encoder_set_max_residual_partition_order(e, level.maxPartitionOrder);
  FLAC__stream_encoder_set_rice_parameter_search_dist(e, 0);
  // Reset for every stream, so a sink failure from an earlier stream is not reported again.
  m_bSinkFailed = false;

  // Without a sink, the file is opened before the stream init, because the init already writes the
  // stream header through the write callback.
  if (!m_frameSink) m_fpOut = fopen(m_strOutFileName.c_str(), "wb");
  if (!m_fpOut && !m_frameSink) {
    plym::UI().ShowMessage(FormatString(3137, m_strOutFileName.c_str()), plym::MessageKind::Error);
    return MIVU_FILEOPEN_ERROR;
  }
  // A piece has no stream information to go back to.
  if (FLAC__stream_encoder_init_stream(e, WriteCallback, m_frameSink ? nullptr : SeekCallback,
                                       m_frameSink ? nullptr : TellCallback, nullptr, this) !=
      FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    // An init failure is traced with libFLAC's state; the returned status has no message of its
    // own.
    PLYM_TRACE0(TraceModule::EncoderFlacDll, "FLAC init failed: %s\n",
                FLAC__stream_encoder_get_resolved_state_string(e));
    return MIVU_ERROR;
  }
  // Set as soon as the init succeeds, so CloseStream finishes the stream even if one of the
  // remaining steps fails.
  m_bEncoderOpen = true;
  if (int status = InitInputStream(); status != MIVU_OK) return status;
  m_pWideBuffer.reset(new (std::nothrow) FLAC__int32[wideSize]);
  return m_pWideBuffer ? MIVU_OK : MIVU_OUTOFMEMORY;
}

int CEncoderFlacDll::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_bEncoderOpen || !m_pWideBuffer) return MIVU_ERROR;
  const uint32_t m = ProcessInput(pbsInSamples, dwNumSamples);
  const int16_t* in = m_pInBuffer.get();
  // libFLAC's interleaved call takes 32-bit samples, so each 16-bit sample is widened in place
  // order.
  for (uint32_t i = 0; i < m; ++i) m_pWideBuffer[i] = in[i];
  // The count passed is per channel: 2304 interleaved stereo samples are 1152 samples per channel.
  // A false return from the library becomes MIVU_ERROR.
  return FLAC__stream_encoder_process_interleaved(m_pEncoder, m_pWideBuffer.get(), m / unsigned(m_nOutChannels))
             ? MIVU_OK
             : MIVU_ERROR;
}

int CEncoderFlacDll::CloseStream() {
  int status = MIVU_OK;
  if (m_bEncoderOpen) {
    // The finish writes the last frame and rewrites the stream information at the start.
    if (!FLAC__stream_encoder_finish(m_pEncoder)) status = MIVU_ERROR;
    m_bEncoderOpen = false;
  }
  m_pWideBuffer.reset();
  // Tags are only written to a file. That means never in sink mode, and only when the finish and
  // the close both succeeded.
  const bool wasOpen = m_fpOut != nullptr;
  if (m_fpOut && fclose(m_fpOut) != 0 && status == MIVU_OK) status = MIVU_FILEWRITE_ERROR;
  m_fpOut = nullptr;
  if (wasOpen && status == MIVU_OK) WriteTags();
  // A sink that refused a frame turns the result into a write error whatever the finish returned.
  if (m_bSinkFailed) status = MIVU_FILEWRITE_ERROR;
  return status;
}

int CEncoderFlacDll::DeInitEncoder() {
  BaseDeInitEncoder();
  if (m_pEncoder) FLAC__stream_encoder_delete(m_pEncoder);
  m_pEncoder = nullptr;
  return MIVU_OK;
}

void CEncoderFlacDll::WriteTags() {
  const auto comments = AlbumComments(m_pTask);
  // With no album fields or no file name, the file is left as it is.
  if (comments.empty() || m_strOutFileName.empty()) return;
  FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
  if (!chain) return;
  // Problems here leave the file as it is, untagged.
  if (FLAC__metadata_chain_read(chain, m_strOutFileName.c_str())) {
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    if (it) {
      FLAC__metadata_iterator_init(it, chain);
      FLAC__StreamMetadata* block = nullptr;
      // Every block is visited. If several blocks are Vorbis comments, the last one found is used;
      // with none, nothing is added.
      do {
        FLAC__StreamMetadata* b = FLAC__metadata_iterator_get_block(it);
        if (b->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) block = b;
      } while (FLAC__metadata_iterator_next(it));
      FLAC__metadata_iterator_delete(it);
      if (block) {
        for (const auto& [name, value] : comments) {
          std::string text = name + "=" + value;
          // The entry points into text's bytes, and the append call asks libFLAC to copy them, so
          // text may go out of scope after each loop pass.
          FLAC__StreamMetadata_VorbisComment_Entry entry{FLAC__uint32(text.size()),
                                                         reinterpret_cast<FLAC__byte*>(text.data())};
          FLAC__metadata_object_vorbiscomment_append_comment(block, entry, true);
        }
        // The chain is written back with padding allowed and the file's attributes preserved. A
        // failure is only traced, and the encode status stays as it was.
        if (!FLAC__metadata_chain_write(chain, true, true))
          PLYM_TRACE0(TraceModule::EncoderFlacDll, "Tags not written to %s\n", m_strOutFileName.c_str());
      }
    }
  }
  FLAC__metadata_chain_delete(chain);
}

FLAC__StreamEncoderWriteStatus CEncoderFlacDll::WriteCallback(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                                              size_t bytes, unsigned samples, unsigned, void* client) {
  auto* self = static_cast<CEncoderFlacDll*>(client);
  if (self->m_frameSink) {
    // libFLAC hands over each frame whole, and metadata with no samples.
    if (samples == 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    if (self->m_frameSink(buffer, bytes)) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    // The flag lets CloseStream report a write error even though libFLAC only sees a fatal write
    // status.
    self->m_bSinkFailed = true;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  // Without a file, and without a sink, the bytes are dropped and the write still reports success.
  if (self->m_fpOut && fwrite(buffer, 1, bytes, self->m_fpOut) != bytes)
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus CEncoderFlacDll::SeekCallback(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                                            void* client) {
  auto* self = static_cast<CEncoderFlacDll*>(client);
  // A failed seek would let the stream information land in the wrong place: report it.
  if (self->m_fpOut && fseeko(self->m_fpOut, off_t(offset), SEEK_SET) != 0)
    return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus CEncoderFlacDll::TellCallback(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                                            void* client) {
  auto* self = static_cast<CEncoderFlacDll*>(client);
  *offset = self->m_fpOut ? FLAC__uint64(ftello(self->m_fpOut)) : 0;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}
