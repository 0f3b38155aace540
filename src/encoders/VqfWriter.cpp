/*
 * Builds a VQF file in two stages: BuildVqfHeader assembles the header bytes in memory, WriteBytes
 * sends them straight to the file, and PackVqfFrame then appends each frame's indexes through
 * PutBits. CVqfBitFile gathers bits in its buffer, writes the buffer out each time all 8192 bits
 * are filled, and at Close rounds the rest up to whole bytes. A write failure is kept in m_failed
 * and reported by Close, so callers need not check each PutBits.
 */
#include "encoders/VqfWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// Most significant byte first: 0x00012345 becomes 00 01 23 45.
void PutBe32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
}

// A text field of the record: up to its terminator, never past the field.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The id must be four characters long, as "(c) " is; the size counts the data only, not the 8
// bytes of id and size.
void PutChunk(std::string& s, const char* id, const std::string& data) {
  s.append(id, 4);
  PutBe32(s, uint32_t(data.size()));
  s += data;
}

// Counts and widths come from the library: keep them inside the record's arrays.
int Bounded(int32_t n, int max) { return std::clamp(int(n), 0, max); }

}  // namespace

std::string BuildVqfHeader(const TvqHeaderInfo& h) {
  std::string chunks;
  std::string comm;
  for (int32_t v : {h.channelMode, h.bitRate, h.samplingRate, h.securityLevel}) PutBe32(comm, uint32_t(v));
  PutChunk(chunks, "COMM", comm);
  const std::pair<const char*, const char*> texts[] = {
      {"NAME", h.name}, {"COMT", h.comment}, {"AUTH", h.author}, {"(c) ", h.rights}, {"FILE", h.file}};
  for (const auto& [id, field] : texts) {
    const std::string text = FieldText(field, TVQ_TEXT_LENGTH);
    if (!text.empty()) PutChunk(chunks, id, text);
  }
  if (h.dataSize > 0) {
    std::string size;
    PutBe32(size, uint32_t(h.dataSize));
    PutChunk(chunks, "DSIZ", size);
  }
  std::string header = FieldText(h.identifier, TVQ_VERSION_TEXT_LENGTH);
  // Pads the identifier with zero bytes to its fixed width, so the chunk byte count starts at a
  // fixed offset.
  header.resize(TVQ_VERSION_TEXT_LENGTH, '\0');
  // Counts the sub-chunks only: with COMM alone that is 4 + 4 + 16 = 24, and the "DATA" marker
  // after them is not included.
  PutBe32(header, uint32_t(chunks.size()));
  return header + chunks + "DATA";
}

CVqfBitFile::~CVqfBitFile() {
  if (m_fp) fclose(m_fp);
}

// The buffer must start all zero because PutBits only sets bits and never clears them.
bool CVqfBitFile::Open(const std::string& path) {
  m_fp = fopen(path.c_str(), "wb");
  m_bits = 0;
  m_failed = false;
  std::memset(m_buffer, 0, sizeof m_buffer);
  return m_fp != nullptr;
}

// Bypasses the bit buffer, so it belongs before the first PutBits; otherwise bits still in the
// buffer would land after these bytes.
bool CVqfBitFile::WriteBytes(const std::string& bytes) {
  if (!m_fp || fwrite(bytes.data(), 1, bytes.size(), m_fp) != bytes.size()) m_failed = true;
  return !m_failed;
}

// Cleared afterwards for the same reason as in Open; a failed write stays recorded until the next
// Open.
bool CVqfBitFile::Flush(size_t bytes) {
  if (!m_fp || fwrite(m_buffer, 1, bytes, m_fp) != bytes) m_failed = true;
  std::memset(m_buffer, 0, sizeof m_buffer);
  m_bits = 0;
  return !m_failed;
}

void CVqfBitFile::PutBits(uint32_t value, int width) {
  // Widths above 32 are cut to 32, and a width of zero or less writes nothing. Example: value 5
  // with width 3 into an empty buffer sets the bits 1, 0, 1, so the first byte becomes 0xA0 and
  // m_bits becomes 3.
  for (int bit = std::min(width, 32) - 1; bit >= 0; --bit) {
    if ((value >> bit) & 1) m_buffer[m_bits / 8] |= uint8_t(0x80 >> (m_bits % 8));
    if (++m_bits == sizeof m_buffer * 8) Flush(sizeof m_buffer);
  }
}

bool CVqfBitFile::Close() {
  if (!m_fp) return false;
  // Three leftover bits give one byte; its unused low bits are already zero.
  if (m_bits) Flush((m_bits + 7) / 8);
  if (fclose(m_fp) != 0) m_failed = true;
  // Cleared so the destructor does not close the file a second time.
  m_fp = nullptr;
  return !m_failed;
}

void PackVqfFrame(CVqfBitFile& out, const TvqIndex& index, const TvqConfInfo& conf, TvqVectorInfo& vectors,
                  int channels, TVQ_ENCUPDATEVECTORINFO update) {
  const int block = Bounded(conf.blockTypeOfWindow[index.windowType & 15], TVQ_BLOCK_TYPES - 1);
  // The update runs before any width is read, so this frame's shape indexes use the refreshed
  // bits0 and bits1.
  if (block == TVQ_BLOCK_LONG && update) update(index.varBits, &vectors);
  channels = Bounded(channels, TVQ_MAX_CHANNELS);
  const int subBlocks = Bounded(conf.subBlocks[block], TVQ_MAX_SUBBLOCKS);

  // This field order is the order in the stream: window type, shapes, envelopes, envelope
  // switches, gains, LSP, then pitch and band extension only when the block type has them.
  out.PutBits(uint32_t(index.windowType), conf.windowTypeBits);
  for (int d = 0; d < Bounded(vectors.divisions[block], TVQ_MAX_DIVISIONS); ++d) {
    out.PutBits(uint32_t(index.shape0[d]), vectors.bits0[block][d]);
    out.PutBits(uint32_t(index.shape1[d]), vectors.bits1[block][d]);
  }
  for (int ch = 0; ch < channels; ++ch)
    for (int sb = 0; sb < subBlocks; ++sb)
      for (int k = 0; k < Bounded(conf.envelopeCount, TVQ_MAX_ENVELOPE); ++k)
        out.PutBits(uint32_t(index.envelope[ch][sb][k]), conf.envelopeBits);
  for (int ch = 0; ch < channels; ++ch)
    for (int sb = 0; sb < subBlocks; ++sb) out.PutBits(uint32_t(index.envelopeSwitch[ch][sb]), conf.envelopeSwitchBits);
  for (int ch = 0; ch < channels; ++ch) {
    out.PutBits(uint32_t(index.gain[ch]), conf.gainBits);
    for (int k = 0; k < Bounded(conf.subGainCount[block], TVQ_MAX_SUBBLOCKS); ++k)
      out.PutBits(uint32_t(index.subGain[ch][k]), conf.subGainBits);
  }
  for (int ch = 0; ch < channels; ++ch) {
    out.PutBits(uint32_t(index.lsp0[ch]), conf.lspBits0);
    out.PutBits(uint32_t(index.lsp1[ch]), conf.lspBits1);
    for (int k = 0; k < Bounded(conf.lspSplitCount, TVQ_MAX_LSP_SPLITS); ++k)
      out.PutBits(uint32_t(index.lspSplit[ch][k]), conf.lspSplitBits);
  }
  if (conf.hasPitch[block]) {
    for (int d = 0; d < Bounded(conf.pitchDivisions, TVQ_MAX_PITCH_DIVISIONS); ++d) {
      out.PutBits(uint32_t(index.pitchCodebook0[d]), conf.pitchCodebookBits0);
      out.PutBits(uint32_t(index.pitchCodebook1[d]), conf.pitchCodebookBits1);
    }
    for (int ch = 0; ch < channels; ++ch) {
      out.PutBits(uint32_t(index.pitch[ch]), conf.pitchBits);
      out.PutBits(uint32_t(index.pitchGain[ch]), conf.pitchGainBits);
    }
  }
  if (conf.hasBandExtension[block])
    for (int ch = 0; ch < channels; ++ch)
      for (int b = 0; b < Bounded(conf.bands, TVQ_MAX_BANDS); ++b) out.PutBits(uint32_t(index.band[ch][b]), conf.bandBits);
}
