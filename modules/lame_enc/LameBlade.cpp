// The Blade encoder interface over libmp3lame. Built twice: lame_enc.so takes the MP3 and the LAME
// configuration forms; BladeEnc.so (PLYM_MP3_FORM_ONLY) only the MP3 form.
#include <lame/lame.h>

#include <cstdio>
#include <new>
#include <vector>

#include "../common/BladeModuleSupport.h"

namespace {

struct Stream {
  lame_global_flags* gf = nullptr;
  int channels = 2;
  uint32_t outBufferSize = 0;
  bool writeTag = false;
  std::vector<uint8_t> tag;  // the finished LAME/Xing frame, taken at the end of the stream
};

// The tag frame of the last stream closed, waiting for beWriteVBRHeader (which only gets a file
// name). Taken once, so a later call cannot write a stale frame into another file. One per thread:
// encoders running in parallel each close their own stream and then write its frame, and must never
// take another stream's.
thread_local std::vector<uint8_t> t_pendingTag;

bool ValidLayer3Bitrate(unsigned rate, unsigned kbps) {
  switch (blade::VersionOfRate(rate)) {
    case blade::MpegVersion::Mpeg1:
      return blade::Contains({32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}, kbps);
    case blade::MpegVersion::Mpeg2:
      return blade::Contains({8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, kbps);
    case blade::MpegVersion::Mpeg25:
      return blade::Contains({8, 16, 24, 32, 40, 48, 56, 64}, kbps);
    default:
      return true;  // not an MPEG rate: the encoder resamples and picks the bit rate itself
  }
}

bool SetMode(lame_global_flags* gf, int mode) {
  switch (mode) {
    case BE_MP3_MODE_STEREO: lame_set_mode(gf, STEREO); return true;
    case BE_MP3_MODE_JSTEREO: lame_set_mode(gf, JOINT_STEREO); return true;
    case BE_MP3_MODE_DUALCHANNEL:  // offered as "forced stereo": joint stereo with forced mid/side
      lame_set_mode(gf, JOINT_STEREO);
      lame_set_force_ms(gf, 1);
      return true;
    case BE_MP3_MODE_MONO: lame_set_mode(gf, MONO); return true;
    default: return false;
  }
}

// Returns the result of beInitStream for the MP3 form.
BE_ERR ConfigureMp3Form(lame_global_flags* gf, const BE_CONFIG_FORM_MP3& c, int* channels) {
  if (!SetMode(gf, c.byMode)) return BE_ERR_INVALID_STREAM;
  *channels = c.byMode == BE_MP3_MODE_MONO ? 1 : 2;
  if (blade::VersionOfRate(c.dwSampleRate) == blade::MpegVersion::None) return BE_ERR_INVALID_STREAM;
  if (!ValidLayer3Bitrate(c.dwSampleRate, c.wBitrate)) return BE_ERR_BITRATE_MISMATCH;
  lame_set_in_samplerate(gf, int(c.dwSampleRate));
  lame_set_out_samplerate(gf, int(c.dwSampleRate));
  lame_set_brate(gf, c.wBitrate);
  lame_set_VBR(gf, vbr_off);
  lame_set_extension(gf, c.bPrivate != 0);
  lame_set_error_protection(gf, c.bCRC & 1);
  lame_set_copyright(gf, c.bCopyright != 0);
  lame_set_original(gf, c.bOriginal != 0);
  lame_set_bWriteVbrTag(gf, 0);
  return BE_ERR_SUCCESSFUL;
}

#ifndef PLYM_MP3_FORM_ONLY
void ApplyPreset(lame_global_flags* gf, const BE_CONFIG_FORM_LAME& c) {
  switch (c.nPreset) {
    case BE_PRESET_LOW: lame_set_quality(gf, 9); break;
    case BE_PRESET_HIGH: lame_set_quality(gf, 2); break;
    case BE_PRESET_VERYHIGH: lame_set_quality(gf, 0); break;
    case BE_PRESET_VOICE:
      lame_set_quality(gf, 5);
      lame_set_lowpassfreq(gf, 12000);
      break;
    case BE_PRESET_R3MIX: lame_set_preset(gf, R3MIX); break;
    case BE_PRESET_STANDARD: lame_set_preset(gf, STANDARD); break;
    case BE_PRESET_FAST_STANDARD: lame_set_preset(gf, STANDARD_FAST); break;
    case BE_PRESET_EXTREME: lame_set_preset(gf, EXTREME); break;
    case BE_PRESET_FAST_EXTREME: lame_set_preset(gf, EXTREME_FAST); break;
    case BE_PRESET_INSANE: lame_set_preset(gf, INSANE); break;
    case BE_PRESET_MEDIUM: lame_set_preset(gf, MEDIUM); break;
    case BE_PRESET_FAST_MEDIUM: lame_set_preset(gf, MEDIUM_FAST); break;
    case BE_PRESET_ABR: {
      unsigned kbps = c.dwVbrAbr_bps ? c.dwVbrAbr_bps / 1000 : c.dwBitrate;
      lame_set_preset(gf, int(std::clamp(kbps, 8u, 320u)));
      break;
    }
    default: lame_set_quality(gf, 5); break;  // normal, and CBR with the normal quality
  }
}

void ApplyVbr(lame_global_flags* gf, const BE_CONFIG_FORM_LAME& c) {
  switch (c.nVbrMethod) {
    case BE_VBR_METHOD_OLD: lame_set_VBR(gf, vbr_rh); break;
    case BE_VBR_METHOD_NEW:
    case BE_VBR_METHOD_MTRH: lame_set_VBR(gf, vbr_mtrh); break;
    case BE_VBR_METHOD_ABR:
      lame_set_VBR(gf, vbr_abr);
      lame_set_VBR_mean_bitrate_kbps(gf, int(std::clamp(c.dwVbrAbr_bps / 1000, 8u, 320u)));
      break;
    default: lame_set_VBR(gf, vbr_default); break;
  }
  if (c.nVbrMethod != BE_VBR_METHOD_ABR) lame_set_VBR_q(gf, std::clamp(c.nVBRQuality, 0, 9));
  if (c.dwBitrate) lame_set_VBR_min_bitrate_kbps(gf, int(c.dwBitrate));
  if (c.dwMaxBitrate) lame_set_VBR_max_bitrate_kbps(gf, int(c.dwMaxBitrate));
}

BE_ERR ConfigureLameForm(lame_global_flags* gf, const BE_CONFIG_FORM_LAME& c, int* channels, bool* writeTag) {
  if (c.dwStructVersion < 1 || c.dwStructSize < 94) return BE_ERR_INVALID_STREAM;
  if (!SetMode(gf, c.nMode)) return BE_ERR_INVALID_STREAM;
  *channels = c.nMode == BE_MP3_MODE_MONO ? 1 : 2;
  if (c.dwSampleRate == 0) return BE_ERR_INVALID_STREAM;
  lame_set_in_samplerate(gf, int(c.dwSampleRate));
  // A re-sample rate of the other MPEG version contradicts the version asked for: the version wins.
  unsigned resample = c.dwReSampleRate;
  if (resample && (blade::VersionOfRate(resample) == blade::MpegVersion::Mpeg1) != (c.dwMpegVersion == BE_MPEG1))
    resample = 0;
  if (resample) lame_set_out_samplerate(gf, int(resample));
  const unsigned outRate = resample ? resample : c.dwSampleRate;
  ApplyPreset(gf, c);
  if (c.bEnableVBR) {
    ApplyVbr(gf, c);
  } else if (c.nPreset <= BE_PRESET_VERYHIGH || c.nPreset == BE_PRESET_CBR) {
    if (!ValidLayer3Bitrate(outRate, c.dwBitrate)) return BE_ERR_BITRATE_MISMATCH;
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, int(c.dwBitrate));
  }
  lame_set_extension(gf, c.bPrivate != 0);
  lame_set_error_protection(gf, c.bCRC != 0);
  lame_set_copyright(gf, c.bCopyright != 0);
  lame_set_original(gf, c.bOriginal != 0);
  lame_set_emphasis(gf, int(c.dwEmphasis));
  lame_set_strict_ISO(gf, c.bStrictIso != 0);
  lame_set_disable_reservoir(gf, c.bNoRes != 0);
  *writeTag = c.bWriteVBRHeader != 0;
  lame_set_bWriteVbrTag(gf, *writeTag);
  return BE_ERR_SUCCESSFUL;
}
#endif

#ifndef PLYM_MP3_FORM_ONLY
// Skips an ID3 version 2 tag (the space reserved at the start of the file) and returns where the
// first MPEG frame starts.
long AudioStart(FILE* f) {
  unsigned char h[10];
  if (fread(h, 1, 10, f) != 10 || h[0] != 'I' || h[1] != 'D' || h[2] != '3') return 0;
  long size = long(h[6] & 0x7f) << 21 | long(h[7] & 0x7f) << 14 | long(h[8] & 0x7f) << 7 | long(h[9] & 0x7f);
  return 10 + size + ((h[5] & 0x10) ? 10 : 0);
}
#endif

}  // namespace

extern "C" {

BLADE_EXPORT BE_ERR beInitStream(BE_CONFIG* config, uint32_t* samplesPerCall, uint32_t* outBufferSize,
                                 HBE_STREAM* stream) {
  if (!config || !samplesPerCall || !outBufferSize || !stream) return BE_ERR_INVALID_STREAM;
  Stream* s = new (std::nothrow) Stream;
  if (!s || !(s->gf = lame_init())) {
    delete s;
    return BE_ERR_INVALID_STREAM;
  }
  BE_ERR result = BE_ERR_INVALID_STREAM;
  if (config->dwConfig == BE_CONFIG_MP3) result = ConfigureMp3Form(s->gf, config->format.mp3, &s->channels);
#ifndef PLYM_MP3_FORM_ONLY
  else if (config->dwConfig == BE_CONFIG_LAME)
    result = ConfigureLameForm(s->gf, config->format.lame, &s->channels, &s->writeTag);
#endif
  if (result == BE_ERR_SUCCESSFUL) {
    lame_set_num_channels(s->gf, s->channels);
    if (lame_init_params(s->gf) < 0) result = BE_ERR_INVALID_STREAM;
  }
  if (result != BE_ERR_SUCCESSFUL) {
    lame_close(s->gf);
    delete s;
    return result;
  }
  const uint32_t frames = uint32_t(lame_get_framesize(s->gf));
  *samplesPerCall = frames * uint32_t(s->channels);
  // The encoder's own worst case for one call: 1.25 x frames + 7200 bytes (also enough to flush).
  s->outBufferSize = frames * 5 / 4 + 7200;
  *outBufferSize = s->outBufferSize;
  *stream = s;
  t_pendingTag.clear();
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beEncodeChunk(HBE_STREAM stream, uint32_t samples, int16_t* input, uint8_t* output,
                                  uint32_t* outBytes) {
  auto* s = static_cast<Stream*>(stream);
  if (!s || !output || !outBytes || (samples && !input)) return BE_ERR_FAILED;
  const int frames = int(samples / uint32_t(s->channels));
  int n = s->channels == 1
              ? lame_encode_buffer(s->gf, input, input, frames, output, int(s->outBufferSize))
              : lame_encode_buffer_interleaved(s->gf, input, frames, output, int(s->outBufferSize));
  if (n < 0) {
    *outBytes = 0;
    return BE_ERR_FAILED;
  }
  *outBytes = uint32_t(n);
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beDeinitStream(HBE_STREAM stream, uint8_t* output, uint32_t* outBytes) {
  auto* s = static_cast<Stream*>(stream);
  if (!s || !output || !outBytes) return BE_ERR_FAILED;
  int n = lame_encode_flush(s->gf, output, int(s->outBufferSize));
  *outBytes = n < 0 ? 0 : uint32_t(n);
  if (n >= 0 && s->writeTag) {
    s->tag.resize(lame_get_lametag_frame(s->gf, nullptr, 0));
    s->tag.resize(lame_get_lametag_frame(s->gf, s->tag.data(), s->tag.size()));
  }
  return n < 0 ? BE_ERR_FAILED : BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beCloseStream(HBE_STREAM stream) {
  auto* s = static_cast<Stream*>(stream);
  if (!s) return BE_ERR_FAILED;
  t_pendingTag = std::move(s->tag);
  lame_close(s->gf);
  delete s;
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT void beVersion(BE_VERSION* version) {
  if (!version) return;
  lame_version_t v;
  get_lame_version_numerical(&v);
  blade::FillVersion(version, v.major, v.minor, v.alpha, v.beta);
  snprintf(version->zHomepage, sizeof version->zHomepage, "%s", get_lame_url());
}

#ifndef PLYM_MP3_FORM_ONLY
// Writes the LAME/Xing frame of the last closed stream over the placeholder frame the encoder left
// at the start of the audio, so players know the duration of a VBR file.
BLADE_EXPORT BE_ERR beWriteVBRHeader(const char* fileName) {
  std::vector<uint8_t> tag;
  tag.swap(t_pendingTag);
  if (!fileName || tag.empty()) return BE_ERR_FAILED;
  FILE* f = fopen(fileName, "r+b");
  if (!f) return BE_ERR_FAILED;
  BE_ERR result = BE_ERR_FAILED;
  const long start = AudioStart(f);
  unsigned char sync[2];
  if (fseek(f, start, SEEK_SET) == 0 && fread(sync, 1, 2, f) == 2 && sync[0] == 0xFF && (sync[1] & 0xE0) == 0xE0 &&
      fseek(f, start, SEEK_SET) == 0 && fwrite(tag.data(), 1, tag.size(), f) == tag.size())
    result = BE_ERR_SUCCESSFUL;
  if (fclose(f) != 0) result = BE_ERR_FAILED;
  return result;
}
#endif

}  // extern "C"
