// The MPGE encoder interface over libmp3lame. The interface has no handles: the library holds one
// encoder at a time, and a second MPGE_initializeWork while one runs answers ME_BUSY.
#include <lame/lame.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Gogo.h"

#define GOGO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The one encoder behind the handle-less interface. MPGE_setConfigure collects settings here,
// MPGE_detectConfigure turns them into the lame context, output file and buffers, and
// MPGE_closeCoder and Release tear those down again; assigning Encoder{} restores every default
// shown.
struct Encoder {
  bool initialised = false;  // between MPGE_initializeWork and MPGE_endCoder
  bool detected = false;     // MPGE_detectConfigure succeeded
  // A copy of the caller's supplier description; a non-null pUserFunc is what MPGE_detectConfigure
  // takes as "input configured".
  MCP_INPDEV_USERFUNC input{};
  // Empty means no output chosen yet, and MPGE_detectConfigure then answers ME_SEQUENCE.
  std::string outputFile;
  int mode = MC_MODE_JOINT;
  int bitrate = 128;
  int inRate = 44100;
  int outRate = 0;  // 0: the input rate
  bool psycho = true;
  bool lowpass = true;
  int vbrQuality = -1;  // -1: constant bit rate
  int emphasis = 0;
  lame_global_flags* lame = nullptr;
  FILE* out = nullptr;
  // One frame of interleaved 16-bit samples for all channels, sized by MPGE_detectConfigure.
  std::vector<short> pcm;
  // Holds lame's output for one frame or for the final flush.
  std::vector<unsigned char> mp3;
  // Set by a failed write and cleared only by Release, so every later MPGE_processFrame answers
  // ME_WRITEERROR.
  bool failed = false;
};

// Serialises the entry points that touch g_encoder; MPGE_processFrame, MPGE_getVersion and
// MPGE_getUnitStates do not take it.
std::mutex g_lock;
Encoder g_encoder;

// lame reports errors as a negative byte count, which becomes ME_PARAMERROR; zero bytes, where
// lame is still holding samples, succeeds without touching the file.
MERET Write(Encoder& e, const unsigned char* data, int bytes) {
  if (bytes < 0) return ME_PARAMERROR;
  if (bytes > 0 && std::fwrite(data, 1, size_t(bytes), e.out) != size_t(bytes)) {
    e.failed = true;
    return ME_WRITEERROR;
  }
  return ME_NOERR;
}

// Frees what MPGE_detectConfigure acquired, then resets every field, including initialised and
// detected, so the next MPGE_initializeWork starts from defaults.
void Release(Encoder& e) {
  if (e.lame) lame_close(e.lame);
  if (e.out) std::fclose(e.out);
  e = Encoder{};
}

}  // namespace

GOGO_EXPORT MERET MPGE_initializeWork() {
  std::lock_guard lock(g_lock);
  if (g_encoder.initialised) return ME_BUSY;
  Release(g_encoder);
  g_encoder.initialised = true;
  return ME_NOERR;
}

// Settings are accepted only between MPGE_initializeWork and MPGE_detectConfigure; once the
// encoder has been built from them they are fixed.
GOGO_EXPORT MERET MPGE_setConfigure(UPARAM mode, UPARAM value1, UPARAM value2) {
  std::lock_guard lock(g_lock);
  Encoder& e = g_encoder;
  if (!e.initialised || e.detected) return ME_SEQUENCE;
  switch (mode) {
    case MC_INPUTFILE: {
      // value2 carries a pointer to the caller's description; it is copied, so the caller need not
      // keep it alive.
      const auto* in = reinterpret_cast<const MCP_INPDEV_USERFUNC*>(value2);
      if (value1 != MC_INPDEV_USERFUNC || !in || !in->pUserFunc || in->nBit != 16 || in->nChn < 1 || in->nChn > 2)
        return ME_PARAMERROR;
      e.input = *in;
      // The supplier's own rate replaces an earlier MC_INPFREQ, and a later MC_INPFREQ replaces it
      // again.
      e.inRate = in->nFreq;
      return ME_NOERR;
    }
    case MC_OUTPUTFILE:
      if (value1 != MC_OUTDEV_FILE || !value2) return ME_PARAMERROR;
      e.outputFile = reinterpret_cast<const char*>(value2);
      return ME_NOERR;
    case MC_ENCODEMODE:
      if (value1 > MC_MODE_MSSTEREO) return ME_PARAMERROR;
      e.mode = int(value1);
      return ME_NOERR;
    // Not checked here; the value reaches lame only in MPGE_detectConfigure.
    case MC_BITRATE: e.bitrate = int(value1); return ME_NOERR;
    case MC_INPFREQ: e.inRate = int(value1); return ME_NOERR;
    case MC_OUTFREQ: e.outRate = int(value1); return ME_NOERR;
    case MC_USEPSY: e.psycho = value1 != 0; return ME_NOERR;
    case MC_USELPF16: e.lowpass = value1 != 0; return ME_NOERR;
    case MC_USEMMX:
    case MC_USE3DNOW:
    case MC_USESSE:
    case MC_USEE3DNOW: return ME_NOERR;  // libmp3lame picks the processor's units itself
    case MC_VBR:
      // VBR quality 0 to 9; larger values are refused and the previous setting is kept.
      if (value1 > 9) return ME_PARAMERROR;
      e.vbrQuality = int(value1);
      return ME_NOERR;
    // Only the low two bits are kept, so 5 is stored as 1.
    case MC_EMPHASIS: e.emphasis = int(value1 & 3); return ME_NOERR;
    default: return ME_PARAMERROR;
  }
}

// Works in any state and reports stored settings, written as an unsigned long; an unset output
// rate reads back as the input rate.
GOGO_EXPORT MERET MPGE_getConfigure(UPARAM mode, void* value) {
  std::lock_guard lock(g_lock);
  const Encoder& e = g_encoder;
  if (!value) return ME_PARAMERROR;
  auto* v = static_cast<unsigned long*>(value);
  switch (mode) {
    case MC_ENCODEMODE: *v = unsigned(e.mode); return ME_NOERR;
    case MC_BITRATE: *v = unsigned(e.bitrate); return ME_NOERR;
    case MC_INPFREQ: *v = unsigned(e.inRate); return ME_NOERR;
    case MC_OUTFREQ: *v = unsigned(e.outRate ? e.outRate : e.inRate); return ME_NOERR;
    default: return ME_PARAMERROR;
  }
}

GOGO_EXPORT MERET MPGE_detectConfigure() {
  std::lock_guard lock(g_lock);
  Encoder& e = g_encoder;
  if (!e.initialised || e.detected || !e.input.pUserFunc || e.outputFile.empty()) return ME_SEQUENCE;
  e.lame = lame_init();
  if (!e.lame) return ME_NOMEMORY;
  lame_set_num_channels(e.lame, e.input.nChn);
  lame_set_in_samplerate(e.lame, e.inRate);
  lame_set_out_samplerate(e.lame, e.outRate ? e.outRate : e.inRate);
  // Maps the stored mode to lame's mode; the last two entries are both joint stereo, and MS stereo
  // is told apart by forcing MS coding on the next line.
  static const MPEG_mode kModes[] = {MONO, STEREO, JOINT_STEREO, JOINT_STEREO};
  lame_set_mode(e.lame, kModes[e.mode]);
  if (e.mode == MC_MODE_MSSTEREO) lame_set_force_ms(e.lame, 1);
  // Without the psycho-acoustic model the encoder takes its fastest path.
  lame_set_quality(e.lame, e.psycho ? 2 : 9);
  // A lowpass frequency of -1 switches lame's filter off.
  if (!e.lowpass) lame_set_lowpassfreq(e.lame, -1);
  lame_set_emphasis(e.lame, e.emphasis);
  // In VBR mode the configured bitrate becomes the minimum bitrate rather than a constant one.
  if (e.vbrQuality >= 0) {
    lame_set_VBR(e.lame, vbr_default);
    lame_set_VBR_q(e.lame, e.vbrQuality);
    lame_set_VBR_min_bitrate_kbps(e.lame, e.bitrate);
  } else {
    lame_set_brate(e.lame, e.bitrate);
  }
  // On failure lame is closed and detected stays false, so the caller can change settings and try
  // MPGE_detectConfigure again.
  if (lame_init_params(e.lame) < 0) {
    lame_close(e.lame);
    e.lame = nullptr;
    return ME_PARAMERROR;
  }
  // Update mode is needed because MPGE_closeCoder seeks back to rewrite the first frame of a VBR
  // stream.
  e.out = std::fopen(e.outputFile.c_str(), "wb+");
  if (!e.out) {
    lame_close(e.lame);
    e.lame = nullptr;
    return ME_WRITEERROR;
  }
  // Room for MPGE_frame samples per channel, interleaved: twice MPGE_FRAME_SAMPLES shorts for
  // stereo.
  e.pcm.resize(size_t(MPGE_FRAME_SAMPLES) * size_t(e.input.nChn));
  // lame's documented worst case for an output buffer is 1.25 times the sample count plus 7200
  // bytes.
  e.mp3.resize(size_t(1.25 * MPGE_FRAME_SAMPLES) + 7200);
  e.detected = true;
  return ME_NOERR;
}

GOGO_EXPORT MERET MPGE_processFrame() {
  Encoder& e = g_encoder;
  if (!e.detected || !e.out) return ME_SEQUENCE;
  if (e.failed) return ME_WRITEERROR;
  // The supplier is called without the lock: it belongs to the caller.
  if (e.input.pUserFunc(e.pcm.data(), e.pcm.size() * sizeof(short)) != 0) return ME_NOERR;
  // Stereo goes through the interleaved call; one-channel input passes the same buffer as both
  // channel arguments.
  int bytes = e.input.nChn == 2
                  ? lame_encode_buffer_interleaved(e.lame, e.pcm.data(), MPGE_FRAME_SAMPLES, e.mp3.data(), int(e.mp3.size()))
                  : lame_encode_buffer(e.lame, e.pcm.data(), e.pcm.data(), MPGE_FRAME_SAMPLES, e.mp3.data(),
                                       int(e.mp3.size()));
  return Write(e, e.mp3.data(), bytes);
}

GOGO_EXPORT MERET MPGE_closeCoder() {
  std::lock_guard lock(g_lock);
  Encoder& e = g_encoder;
  if (!e.detected || !e.out) return ME_SEQUENCE;
  // The flush drains the samples lame still holds and writes its last frames.
  MERET result = Write(e, e.mp3.data(), lame_encode_flush(e.lame, e.mp3.data(), int(e.mp3.size())));
  // A VBR stream's first frame carries the frame count and seek table.
  if (result == ME_NOERR && e.vbrQuality >= 0) {
    std::vector<unsigned char> tag(2880);
    size_t n = lame_get_lametag_frame(e.lame, tag.data(), tag.size());
    // A zero size means lame produced no tag; otherwise the tag overwrites the stream's first
    // frame in place.
    if (n > 0 && n <= tag.size() && (std::fseek(e.out, 0, SEEK_SET) != 0 || std::fwrite(tag.data(), 1, n, e.out) != n))
      result = ME_WRITEERROR;
  }
  // A failing close is reported only when nothing earlier failed, so the first error wins.
  if (std::fclose(e.out) != 0 && result == ME_NOERR) result = ME_WRITEERROR;
  e.out = nullptr;
  lame_close(e.lame);
  e.lame = nullptr;
  e.detected = false;
  return result;
}

// Releases in any state, returning the encoder to the state before MPGE_initializeWork.
GOGO_EXPORT MERET MPGE_endCoder() {
  std::lock_guard lock(g_lock);
  Release(g_encoder);
  return ME_NOERR;
}

GOGO_EXPORT MERET MPGE_getVersion(unsigned long* code, char* text) {
  if (code) *code = 0x300;
  // The text buffer must hold at least 260 bytes.
  if (text) std::snprintf(text, 260, "3.00 (libmp3lame %s)", get_lame_version());
  return ME_NOERR;
}

// Processor units are detected only on x86; on other architectures the answer is 0.
GOGO_EXPORT MERET MPGE_getUnitStates(unsigned long* units) {
  if (!units) return ME_PARAMERROR;
  *units = 0;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("mmx")) *units |= MU_tMMX;
  if (__builtin_cpu_supports("sse")) *units |= MU_tSSE;
  if (__builtin_cpu_supports("sse2")) *units |= MU_tSSE2;
#endif
  return ME_NOERR;
}
