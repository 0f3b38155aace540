/*
 * Encodes one track's FLAC output as parallel pieces. Plan reads the WAV's length and cuts it into
 * block-aligned sample ranges, each with its own piece file. RunItem either encodes one range with
 * a fresh encoder carrying the track encoder's settings, or, for the last item, hashes all the
 * audio with MD5. Join checks that every item finished without error and passes the pieces and
 * digest to JoinFlacPieces. Items share only atomics and the first error, which is guarded by a
 * mutex. EncodeFlacSplit deals the items out to threads through a shared counter.
 */
#include "pipeline/FlacSplitEncode.h"

#include <openssl/evp.h>
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <thread>

#include "encoders/EncoderTask.h"
#include "streams/SndFileReader.h"

namespace {

// Blocks read from the WAV at a time.
constexpr uint64_t kReadBlocks = 16;

}  // namespace

bool CFlacSplitEncode::Splittable(const CEncoder& encoder, int channels) {
  if (encoder.GetID() != ENCODER_FLAC_DLL || !dynamic_cast<const CEncoderFlacDll*>(&encoder)) return false;
  // A mode of 3 in the low 16 bits gives one output channel and any other mode two; the count must
  // equal the WAV's, and no level or rate conversion may change the samples HashAudio reads.
  const int outChannels = (encoder.nMode & 0xFFFF) == 3 ? 1 : 2;
  return outChannels == channels && encoder.m_dNormFactor == 1.0 && encoder.m_nConvertFromRate == encoder.m_nConvertToRate;
}

CFlacSplitEncode::CFlacSplitEncode(const CEncoderFlacDll& settings, std::string wav)
    : m_settings(settings.WithSameSettings()), m_wav(std::move(wav)) {}

CFlacSplitEncode::~CFlacSplitEncode() {
  for (const FlacPiece& piece : m_pieces) std::remove(piece.file.c_str());
}

int CFlacSplitEncode::Plan(int pieces, std::string* error, uint64_t minPieceBlocks) {
  SndFileReader in(m_wav);
  if (!in.file) {
    if (error) *error = "cannot read " + m_wav;
    return 0;
  }
  m_channels = in.info.channels;
  m_rate = in.info.samplerate;
  m_frames = uint64_t(in.info.frames);
  // Rounds up, so a partial last block counts as a block; with block size B, 2B+1 frames make 3
  // blocks.
  const uint64_t blocks = (m_frames + CEncoderFlacDll::kBlockSize - 1) / CEncoderFlacDll::kBlockSize;
  // n ends up between 1 and blocks / minPieceBlocks; for example 5000 blocks with a minimum of
  // 2048 and 8 requested pieces give most = 2, so n = 2.
  const uint64_t most = std::max<uint64_t>(1, blocks / std::max<uint64_t>(1, minPieceBlocks));
  const uint64_t n = std::clamp<uint64_t>(uint64_t(std::max(pieces, 1)), 1, most);
  m_ranges.clear();
  m_pieces.clear();
  for (uint64_t i = 0; i < n; ++i) {
    Range r;
    // Piece i spans blocks blocks*i/n to blocks*(i+1)/n, so every boundary is a block multiple and
    // only the last piece ends short, clamped to m_frames; 10 blocks in 3 pieces give 0-3, 3-6 and
    // 6-10.
    r.first = blocks * i / n * CEncoderFlacDll::kBlockSize;
    r.end = std::min(m_frames, blocks * (i + 1) / n * CEncoderFlacDll::kBlockSize);
    m_ranges.push_back(r);
    // The piece's samples field is its frame count, end minus first.
    m_pieces.push_back({m_wav + ".piece" + std::to_string(i), {}, r.end - r.first});
  }
  return int(n);
}

void CFlacSplitEncode::Failed(const std::string& why) {
  std::lock_guard lock(m_errorLock);
  // Keeps only the first reason; failures reported later by other threads are dropped.
  if (m_error.empty()) m_error = why;
}

void CFlacSplitEncode::RunItem(int item, const std::atomic<int>& abort) {
  // The item number equal to the piece count is the MD5 pass.
  if (item >= 0 && size_t(item) < m_pieces.size()) EncodePiece(size_t(item), abort);
  else if (item == int(m_pieces.size())) HashAudio(abort);
  // Join compares this count with Items() to tell whether every item has run.
  m_itemsDone++;
}

int CFlacSplitEncode::Percent() const {
  // Counts sample frames finished across all pieces; an empty track reports 0.
  return m_frames ? int(m_framesEncoded * 100 / m_frames) : 0;
}

void CFlacSplitEncode::EncodePiece(size_t index, const std::atomic<int>& abort) {
  FlacPiece& piece = m_pieces[index];
  const Range range = m_ranges[index];
  // Each piece opens its own reader, so threads never share a file position when they seek.
  SndFileReader in(m_wav);
  if (!in.file || in.info.channels != m_channels || sf_seek(in.file, sf_count_t(range.first), SEEK_SET) < 0)
    return Failed("cannot read " + m_wav);
  FILE* out = fopen(piece.file.c_str(), "wb");
  if (!out) return Failed("cannot write " + piece.file);
  std::unique_ptr<CEncoderFlacDll> encoder = m_settings->WithSameSettings();
  CEncoderTask task;
  bool written = true;
  // Writes each frame as the encoder emits it and records its length, which the join needs to find
  // frame boundaries; returning false reports a short write to the encoder.
  encoder->SetFrameSink([&](const uint8_t* frame, size_t bytes) {
    written = fwrite(frame, 1, bytes, out) == bytes;
    if (written) piece.frameBytes.push_back(uint32_t(bytes));
    return written;
  });
  int status = encoder->InitEncoder(&task);
  if (status == MIVU_OK) status = encoder->OpenStream(std::string(), m_rate, m_channels);
  // Each EncodeChunk call gets at most one block of interleaved values.
  const uint32_t chunk = encoder->GetInBufferSize();  // one block of interleaved samples
  std::vector<int16_t> samples(size_t(kReadBlocks * CEncoderFlacDll::kBlockSize) * size_t(m_channels));
  for (uint64_t at = range.first; status == MIVU_OK && at < range.end && !abort;) {
    const uint64_t want = std::min<uint64_t>(range.end - at, kReadBlocks * CEncoderFlacDll::kBlockSize);
    if (sf_readf_short(in.file, samples.data(), sf_count_t(want)) != sf_count_t(want)) {
      status = MIVU_ERROR;
      Failed(m_wav + " ends early");
      break;
    }
    const uint32_t values = uint32_t(want) * uint32_t(m_channels);
    for (uint32_t done = 0; done < values && status == MIVU_OK; done += chunk)
      status = encoder->EncodeChunk(samples.data() + done, std::min(chunk, values - done));
    at += want;
    m_framesEncoded += want;
    if (m_progress) *m_progress = Percent();
  }
  // CloseStream runs even after a failure so the encoder is finished, but its status counts only
  // when everything before it succeeded.
  if (int s = encoder->CloseStream(); status == MIVU_OK) status = s;
  encoder->DeInitEncoder();
  if (fclose(out) != 0) written = false;
  // Cancellation is reported ahead of write or encoder errors.
  if (abort) Failed("cancelled");
  else if (!written) Failed("cannot write " + piece.file + " (disk full?)");
  else if (status != MIVU_OK) Failed("encoding a piece of the track failed (status " + std::to_string(status) + ")");
}

void CFlacSplitEncode::HashAudio(const std::atomic<int>& abort) {
  // FLAC's MD5 is over the samples as signed little-endian values of the stream's sample size.
  SndFileReader in(m_wav);
  if (!in.file) return Failed("cannot read " + m_wav);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!md || EVP_DigestInit_ex(md.get(), EVP_md5(), nullptr) != 1) return Failed("no MD5 digest available");
  // Reads 64 blocks at a time until the reader returns nothing more.
  std::vector<int16_t> samples(size_t(64 * CEncoderFlacDll::kBlockSize) * size_t(m_channels));
  uint64_t frames = 0;
  for (sf_count_t got; !abort && (got = sf_readf_short(in.file, samples.data(),
                                                       sf_count_t(samples.size()) / m_channels)) > 0;) {
    const size_t values = size_t(got) * size_t(m_channels);
    // Samples are read as native int16, so big-endian hosts swap them to little-endian before
    // hashing 2 bytes per value.
    if constexpr (std::endian::native == std::endian::big)
      for (size_t i = 0; i < values; ++i) samples[i] = int16_t(__builtin_bswap16(uint16_t(samples[i])));
    EVP_DigestUpdate(md.get(), samples.data(), values * 2);
    frames += uint64_t(got);
  }
  if (abort) return Failed("cancelled");
  unsigned size = 0;
  // The hashed length must equal what Plan read; a WAV that changed size fails instead of
  // producing a digest of different audio.
  if (frames != m_frames || EVP_DigestFinal_ex(md.get(), m_md5.data(), &size) != 1 || size != 16)
    Failed("cannot hash " + m_wav);
}

bool CFlacSplitEncode::Join(const std::string& output, std::string* error) {
  {
    std::lock_guard lock(m_errorLock);
    // Items that never ran count as an error even when none of them reported one.
    if (m_itemsDone != Items() && m_error.empty()) m_error = "the track's pieces are not all encoded";
    if (!m_error.empty()) {
      if (error) *error = m_error;
      return false;
    }
  }
  // output is both the source of the metadata and the destination, which JoinFlacPieces allows.
  return JoinFlacPieces(output, m_pieces, m_md5, output, error);
}

bool EncodeFlacSplit(CFlacSplitEncode& split, int threads, const std::atomic<int>& abort, const std::string& output,
                     std::string* error) {
  std::atomic<int> next{0};
  auto work = [&] {
    // Each thread takes the next item number from the shared counter until the items run out, so
    // each item runs once.
    for (int item; (item = next++) < split.Items();) split.RunItem(item, abort);
  };
  std::vector<std::thread> pool;
  // Starts min(threads, Items()) - 1 extra threads and the caller works too; with threads of 1 or
  // less, everything runs on the calling thread.
  for (int i = 1; i < std::min(threads, split.Items()); ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (abort) {
    if (error) *error = "cancelled";
    return false;
  }
  return split.Join(output, error);
}
