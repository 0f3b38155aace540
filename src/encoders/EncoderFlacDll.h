// FLAC output (ID 17) through libFLAC's stream encoder writing into our own file, with the album
// fields added as Vorbis comments once the file is complete.
#pragma once
#include <FLAC/stream_encoder.h>

#include <functional>
#include <memory>

#include "encoders/Encode.h"

class CEncoderFlacDll : public CEncoder {
 public:
  CEncoderFlacDll();
  ~CEncoderFlacDll() override;

  int GetSettingsPage() override { return 3070; }
  int InitEncoder(CEncoderTask* pTask) override;
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override;

  // One row of the compression level table (nUser1 low byte; other values use the last row).
  struct Level {
    unsigned minPartitionOrder, maxPartitionOrder, maxLpcOrder;
    bool midSide, looseMidSide, exhaustiveSearch;
  };
  static Level LevelSettings(int level);

  // Frames only: with a sink set before OpenStream, every encoded frame goes to it whole (no file,
  // no metadata, no tags), for a piece of a track that is joined with the others
  // afterwards. The sink returns false when it could not keep the frame.
  using FrameSink = std::function<bool(const uint8_t* frame, size_t bytes)>;
  void SetFrameSink(FrameSink sink) { m_frameSink = std::move(sink); }
  // A new encoder with this one's settings (mode, level, conditioning), so that its frames and
  // this one's decode alike.
  std::unique_ptr<CEncoderFlacDll> WithSameSettings() const;
  // The fixed number of samples per channel in every frame but the stream's last.
  static constexpr unsigned kBlockSize = 1152;

 private:
  static FLAC__StreamEncoderWriteStatus WriteCallback(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                                      size_t bytes, unsigned samples, unsigned frame, void* client);
  static FLAC__StreamEncoderSeekStatus SeekCallback(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client);
  static FLAC__StreamEncoderTellStatus TellCallback(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client);
  void WriteTags();

  FLAC__StreamEncoder* m_pEncoder = nullptr;
  bool m_bEncoderOpen = false;
  std::unique_ptr<FLAC__int32[]> m_pWideBuffer;
  std::string m_strOutFileName;
  int m_nOutChannels = 2;
  FrameSink m_frameSink;
  bool m_bSinkFailed = false;
};
