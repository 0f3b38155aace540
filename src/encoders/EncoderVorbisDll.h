// Ogg Vorbis output (ID 12) through libvorbis/libogg: quality or managed bit rate, album fields as
// Vorbis comments, the Ogg pages written by the encoder itself.
#pragma once
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "encoders/Encode.h"

class CEncoderVorbisDll : public CEncoder {
 public:
  CEncoderVorbisDll();
  ~CEncoderVorbisDll() override;

  int GetSettingsPage() override { return 3062; }
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override { return BaseDeInitEncoder(); }

  // The quality the settings select (low 16 bits of nUser1 / 1000, within -0.1 .. 1.0), and
  // whether it is used instead of the managed bit rates (high 16 bits).
  float GetQuality() const;
  bool UsesQuality() const { return ((unsigned(nUser1) >> 16) & 0xFFFF) != 0; }

 private:
  // Writes every page the stream has ready; `flush` forces out a partial page (the headers).
  int WritePages(bool flush);
  void ClearLibraryState();

  ogg_stream_state m_os{};
  ogg_page m_og{};
  ogg_packet m_op{};
  vorbis_info m_vi{};
  vorbis_comment m_vc{};
  vorbis_dsp_state m_vd{};
  vorbis_block m_vb{};
  bool m_bLibraryOpen = false;
  bool m_bStreamDone = false;
  int m_nOutChannels = 2;
};
