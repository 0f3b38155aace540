// A test double of the TwinVQ encoder library: fixed tables, frames "encoded" into indexes derived
// from the samples (some wider than their fields), and a record of every call for the tests.
#include <cstring>
#include <vector>

#include "tvqenc.h"

#define TVQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The number of samples per channel in each frame. TvqEncodeFrame reads this many for every
// channel.
constexpr int kFrameSize = 64;

// One frame's output index and a copy of the samples it was given.
struct Recorded {
  TvqIndex index;
  std::vector<float> samples;
};

TvqHeaderInfo g_header;
// Initialize sets this to channelMode + 1: 0 gives 1 channel, 1 gives 2.
int g_channels = 2;
int g_frames = 0;
bool g_terminated = false;
std::vector<Recorded> g_record;

// The value depends only on the frame, the field number and the sample truncated to an int, and is
// masked to 16 bits, so most values are wider than their fields. Example: frame 1, field 2, sample
// 3.7 gives 977 + 262 + 21 = 1260.
int32_t Value(int frame, int field, float sample) { return int32_t(frame * 977 + field * 131 + int(sample) * 7) & 0xFFFF; }

}  // namespace

TVQ_EXPORT int TvqGetVersionID(int version, char* text) {
  if (version != 0) return 1;
  // Thirteen bytes copy the twelve characters and the terminating NUL.
  std::memcpy(text, "TWIN97012000", 13);
  return 0;
}

TVQ_EXPORT int TvqEncInitialize(TvqHeaderInfo* header, TvqEncSetup* setup, TvqIndex* index, int showErrors) {
  // Only setup->value 16 and showErrors 1 are accepted; anything else returns 1 and leaves the
  // previous state.
  if (!header || !setup || setup->value != 16 || !index || showErrors != 1) return 1;
  g_header = *header;
  g_channels = header->channelMode + 1;
  g_frames = 0;
  g_terminated = false;
  // Clearing the record makes each session's frames start at index 0 for the tests.
  g_record.clear();
  return 0;
}

TVQ_EXPORT int TvqEncGetFrameSize() { return kFrameSize; }
TVQ_EXPORT int TvqEncGetNumChannels() { return g_channels; }

TVQ_EXPORT void TvqEncGetConfInfo(TvqConfInfo* c) {
  std::memset(c, 0, sizeof *c);
  c->windowTypeBits = 4;
  // Window type 0 is long, 1–3 medium and 4–15 short; 4 window bits cover all 16.
  for (int w = 0; w < 16; ++w) c->blockTypeOfWindow[w] = w == 0 ? TVQ_BLOCK_LONG : w < 4 ? TVQ_BLOCK_MEDIUM : TVQ_BLOCK_SHORT;
  // Indexed by block type b, each array gives that block type's sub-block count, sub-gain count,
  // and whether pitch and band fields are present.
  const int subBlocks[] = {4, 2, 1}, subGains[] = {4, 2, 0}, pitch[] = {0, 0, 1}, bands[] = {0, 1, 1};
  for (int b = 0; b < TVQ_BLOCK_TYPES; ++b) {
    c->subBlocks[b] = subBlocks[b];
    c->subGainCount[b] = subGains[b];
    c->hasPitch[b] = pitch[b];
    c->hasBandExtension[b] = bands[b];
  }
  c->envelopeCount = 2;
  c->envelopeBits = 5;
  c->envelopeSwitchBits = 1;
  c->gainBits = 9;
  c->subGainBits = 4;
  c->lspBits0 = 6;
  c->lspBits1 = 4;
  c->lspSplitCount = 2;
  c->lspSplitBits = 5;
  c->pitchDivisions = 2;
  c->pitchCodebookBits0 = 7;
  c->pitchCodebookBits1 = 6;
  c->pitchBits = 8;
  c->pitchGainBits = 7;
  c->bands = 3;
  c->bandBits = 3;
}

TVQ_EXPORT void TvqEncGetVectorInfo(TvqVectorInfo* v) {
  std::memset(v, 0, sizeof *v);
  const int divisions[] = {5, 7, 9};
  for (int b = 0; b < TVQ_BLOCK_TYPES; ++b) {
    v->divisions[b] = divisions[b];
    for (int d = 0; d < divisions[b]; ++d) {
      v->bits0[b][d] = 5 + d % 3;
      v->bits1[b][d] = 4 + d % 2;
    }
  }
}

// A long-window frame's widths depend on its varBits.
TVQ_EXPORT void TvqEncUpdateVectorInfo(int varBits, TvqVectorInfo* v) {
  // Only long-block bits0 widths change. For example, varBits 1 at division 0 gives 5 + 1 % 3 = 6
  // instead of 5.
  for (int d = 0; d < v->divisions[TVQ_BLOCK_LONG]; ++d) v->bits0[TVQ_BLOCK_LONG][d] = 5 + (d + varBits) % 3;
}

TVQ_EXPORT void TvqEncodeFrame(float* samples, TvqIndex* index) {
  std::memset(index, 0, sizeof *index);
  const int f = g_frames++;
  // With the conf table, types 0, 2 and 7 are long, medium and short, so every three frames
  // exercise each block type.
  const int windowTypes[] = {0, 2, 7};
  index->windowType = windowTypes[f % 3];
  index->varBits = f;
  int field = 0;
  // Each call takes the next field number and reads the given channel's block at n mod 64. Channel
  // 1 therefore reads samples 64–127.
  auto next = [&](int channel) {
    const int n = field++;
    return Value(f, n, samples[channel * kFrameSize + n % kFrameSize]);
  };
  // Every array is filled to its maximum size, including fields the frame's block type never
  // writes.
  for (int d = 0; d < TVQ_MAX_DIVISIONS; ++d) {
    index->shape0[d] = next(0);
    index->shape1[d] = next(0);
  }
  for (int ch = 0; ch < g_channels; ++ch) {
    for (int sb = 0; sb < TVQ_MAX_SUBBLOCKS; ++sb) {
      for (int k = 0; k < TVQ_MAX_ENVELOPE; ++k) index->envelope[ch][sb][k] = next(ch);
      index->envelopeSwitch[ch][sb] = next(ch);
      index->subGain[ch][sb] = next(ch);
    }
    index->gain[ch] = next(ch);
    index->lsp0[ch] = next(ch);
    index->lsp1[ch] = next(ch);
    for (int k = 0; k < TVQ_MAX_LSP_SPLITS; ++k) index->lspSplit[ch][k] = next(ch);
    index->pitch[ch] = next(ch);
    index->pitchGain[ch] = next(ch);
    for (int b = 0; b < TVQ_MAX_BANDS; ++b) index->band[ch][b] = next(ch);
  }
  for (int d = 0; d < TVQ_MAX_PITCH_DIVISIONS; ++d) {
    index->pitchCodebook0[d] = next(0);
    index->pitchCodebook1[d] = next(0);
  }
  // The copy holds kFrameSize × g_channels samples laid out channel by channel: channel 0's 64,
  // then channel 1's.
  g_record.push_back({*index, std::vector<float>(samples, samples + kFrameSize * g_channels)});
}

TVQ_EXPORT void TvqEncTerminate(TvqIndex*) { g_terminated = true; }

// What the tests read back.
TVQ_EXPORT int TvqDoubleFrames() { return int(g_record.size()); }
// at() throws for a frame number outside the record rather than returning a bad pointer.
TVQ_EXPORT const TvqIndex* TvqDoubleIndex(int frame) { return &g_record.at(size_t(frame)).index; }
TVQ_EXPORT const float* TvqDoubleSamples(int frame) { return g_record.at(size_t(frame)).samples.data(); }
TVQ_EXPORT const TvqHeaderInfo* TvqDoubleHeader() { return &g_header; }
TVQ_EXPORT int TvqDoubleTerminated() { return g_terminated ? 1 : 0; }
