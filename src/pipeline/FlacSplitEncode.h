// One track's FLAC output encoded in pieces at once. Each piece (whole blocks; the last one the
// rest) is encoded from the track's WAV by an encoder of its own with the track encoder's settings
// into a file of frames; one more item hashes the whole audio for the stream's MD5; then the frames
// are joined behind the metadata the track's own encoder wrote (JoinFlacPieces). The items may run
// on any threads, each once; the joined stream decodes to exactly the audio one encoder gives.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "encoders/EncoderFlacDll.h"
#include "pipeline/FlacJoin.h"

class CFlacSplitEncode {
 public:
  // The shortest piece worth an encoder of its own, in blocks: about 53 seconds of CD audio. The
  // split costs a pass over the audio for the MD5 and one over the frames for the join, a few per
  // cent of the encoding; pieces this long keep that small next to what a worker that would wait
  // for the track gains.
  static constexpr uint64_t kMinPieceBlocks = 2048;

  // Whether `encoder` hands `channels`-channel samples to libFLAC unchanged (a FLAC encoder
  // without level, channel or rate conversion): the MD5 pass hashes the samples as they are.
  static bool Splittable(const CEncoder& encoder, int channels);

  // `settings`: the track's encoder, whose settings every piece encoder takes; `wav`: the track.
  CFlacSplitEncode(const CEncoderFlacDll& settings, std::string wav);
  ~CFlacSplitEncode();  // removes the piece files
  CFlacSplitEncode(const CFlacSplitEncode&) = delete;
  CFlacSplitEncode& operator=(const CFlacSplitEncode&) = delete;

  // Reads the track's length and cuts it into at most `pieces` pieces of at least
  // kMinPieceBlocks blocks (`minPieceBlocks` to override). Returns the number of pieces (1: not
  // worth splitting), 0 when the WAV cannot be read (with the reason).
  int Plan(int pieces, std::string* error, uint64_t minPieceBlocks = kMinPieceBlocks);
  // Piece items 0 .. pieces-1, then the MD5 item.
  int Items() const { return int(m_pieces.size()) + 1; }
  // Runs one item on the calling thread; stops early once `abort` is set.
  void RunItem(int item, const std::atomic<int>& abort);
  // Percent of the audio encoded so far; also kept in `percent` while the pieces run.
  int Percent() const;
  void SetProgress(std::atomic<int>* percent) { m_progress = percent; }
  // After every item: the pieces joined into `output`, the finished stream of the track's own
  // encoder with no audio in it (it keeps that stream's metadata). False with the reason (also
  // when an item failed or was stopped).
  bool Join(const std::string& output, std::string* error);

 private:
  void EncodePiece(size_t index, const std::atomic<int>& abort);
  void HashAudio(const std::atomic<int>& abort);
  void Failed(const std::string& why);

  std::unique_ptr<CEncoderFlacDll> m_settings;
  std::string m_wav;
  int m_channels = 0;
  int m_rate = 0;
  uint64_t m_frames = 0;
  struct Range {
    uint64_t first = 0, end = 0;  // sample frames of the track
  };
  std::vector<Range> m_ranges;
  std::vector<FlacPiece> m_pieces;
  std::array<uint8_t, 16> m_md5{};
  std::atomic<int> m_itemsDone{0};
  std::atomic<uint64_t> m_framesEncoded{0};
  std::atomic<int>* m_progress = nullptr;
  std::mutex m_errorLock;
  std::string m_error;
};

// The split on `threads` threads of its own, after Plan: runs every item, then joins into `output`.
bool EncodeFlacSplit(CFlacSplitEncode& split, int threads, const std::atomic<int>& abort, const std::string& output,
                     std::string* error);
