// Apple Lossless in MP4 (ID 19, ".m4a"): FFmpeg's ALAC encoder and its MP4 muxer (the iPod form
// that Apple devices expect); the album fields as MP4 items through TagLib once the file is
// complete. Lossless: a decoder gives back the samples bit for bit.
#pragma once
#include "encoders/Encode.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct PlymFfmpegCodecs;

class CEncoderAlac : public CEncoder {
 public:
  CEncoderAlac();
  ~CEncoderAlac() override;

  int GetSettingsPage() override { return 3791; }
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override { return BaseDeInitEncoder(); }

 private:
  // Encodes the `m_nPending` frames gathered so far as one ALAC frame.
  int EncodePending();
  int WritePackets();
  void Release();
  int Fail(int status, const std::string& why);

  const PlymFfmpegCodecs* m_ff = nullptr;  // FFmpeg's functions; nullptr when its module is missing
  AVFormatContext* m_pFormat = nullptr;
  AVCodecContext* m_pCodec = nullptr;
  AVStream* m_pStream = nullptr;
  AVFrame* m_pFrame = nullptr;
  AVPacket* m_pPacket = nullptr;
  std::string m_strFile;
  int m_nOutChannels = 2;
  int m_nPending = 0;  // frames in m_pFrame not yet encoded
  int64_t m_nPts = 0;
  bool m_bHeaderWritten = false;
};

// Writes the album fields of `task` into the MP4 file as iTunes items; false with the reason.
bool WriteMp4AlbumTags(const std::string& file, const CEncoderTask& task, std::string* error);
