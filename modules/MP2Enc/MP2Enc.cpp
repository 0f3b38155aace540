// The Blade encoder interface over twolame: MPEG-1 and MPEG-2 Layer II, MP3 configuration form.
// The CRC field is a packed option word: bit 0 CRC, bit 1 ancillary data (energy levels), bit 2
// no padding, bits 12-15 the VBR choice (0 none, 1..10 "VBR 0".."VBR 9").
#include <twolame.h>

#include <cstdio>
#include <new>

#include "../common/BladeModuleSupport.h"

namespace {

// What an HBE_STREAM points to: the twolame options, the channel count derived from the mode, and
// the output capacity promised to the caller.
struct Stream {
  twolame_options* opts = nullptr;
  int channels = 2;
  uint32_t outBufferSize = 0;
};

// The Layer II bitrate tables: MPEG-1 for 32, 44.1 and 48 kHz, the lower MPEG-2 table for the half
// rates.
bool ValidLayer2Bitrate(blade::MpegVersion version, unsigned kbps) {
  if (version == blade::MpegVersion::Mpeg1)
    return blade::Contains({32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}, kbps);
  return blade::Contains({8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, kbps);
}

// Checks the sample rate, mode and bitrate before any setter runs, so a refusal leaves the options
// untouched; MPEG-2.5 rates are refused.
BE_ERR Configure(twolame_options* o, const BE_CONFIG_FORM_MP3& c, int* channels) {
  const blade::MpegVersion version = blade::VersionOfRate(c.dwSampleRate);
  if (version != blade::MpegVersion::Mpeg1 && version != blade::MpegVersion::Mpeg2) return BE_ERR_INVALID_STREAM;
  TWOLAME_MPEG_mode mode;
  switch (c.byMode) {
    case BE_MP3_MODE_STEREO: mode = TWOLAME_STEREO; break;
    case BE_MP3_MODE_JSTEREO: mode = TWOLAME_JOINT_STEREO; break;
    case BE_MP3_MODE_DUALCHANNEL: mode = TWOLAME_DUAL_CHANNEL; break;
    case BE_MP3_MODE_MONO: mode = TWOLAME_MONO; break;
    default: return BE_ERR_INVALID_STREAM;
  }
  // Any nonzero value in bits 12-15 switches VBR on, and the fixed-bitrate check below is then
  // skipped.
  const int vbrChoice = (c.bCRC >> 12) & 15;
  if (!vbrChoice && !ValidLayer2Bitrate(version, c.wBitrate)) return BE_ERR_BITRATE_MISMATCH;
  *channels = mode == TWOLAME_MONO ? 1 : 2;
  twolame_set_num_channels(o, *channels);
  twolame_set_in_samplerate(o, int(c.dwSampleRate));
  // Input and output rates are equal, so twolame never resamples.
  twolame_set_out_samplerate(o, int(c.dwSampleRate));
  twolame_set_mode(o, mode);
  twolame_set_bitrate(o, c.wBitrate);
  twolame_set_error_protection(o, c.bCRC & 1);
  twolame_set_energy_levels(o, (c.bCRC >> 1) & 1);
  twolame_set_padding(o, (c.bCRC & 4) ? TWOLAME_PAD_NO : TWOLAME_PAD_ALL);
  if (vbrChoice) {
    // "VBR 0" is the best quality; twolame's levels run the other way (higher is better).
    twolame_set_VBR(o, 1);
    // "VBR 0" (choice 1) gives level 10 and "VBR 9" (choice 10) gives 10 - 18 = -8.
    twolame_set_VBR_level(o, float(10 - 2 * (vbrChoice - 1)));
  }
  twolame_set_extension(o, c.bPrivate != 0);
  twolame_set_copyright(o, c.bCopyright != 0);
  twolame_set_original(o, c.bOriginal != 0);
  return BE_ERR_SUCCESSFUL;
}

}  // namespace

extern "C" {

// Allocates a stream, configures it, lets twolame validate the whole set, then reports the
// per-call sizes; every failure frees what was allocated.
BLADE_EXPORT BE_ERR beInitStream(BE_CONFIG* config, uint32_t* samplesPerCall, uint32_t* outBufferSize,
                                 HBE_STREAM* stream) {
  if (!config || !samplesPerCall || !outBufferSize || !stream) return BE_ERR_INVALID_STREAM;
  if (config->dwConfig != BE_CONFIG_MP3) return BE_ERR_INVALID_STREAM;
  Stream* s = new (std::nothrow) Stream;
  if (!s || !(s->opts = twolame_init())) {
    delete s;
    return BE_ERR_INVALID_STREAM;
  }
  BE_ERR result = Configure(s->opts, config->format.mp3, &s->channels);
  // twolame's own parameter check runs only after Configure accepted the settings.
  if (result == BE_ERR_SUCCESSFUL && twolame_init_params(s->opts) != 0) result = BE_ERR_INVALID_STREAM;
  if (result != BE_ERR_SUCCESSFUL) {
    // twolame_close takes the address of the pointer.
    twolame_close(&s->opts);
    delete s;
    return result;
  }
  *samplesPerCall = 1152u * uint32_t(s->channels);
  // samplesPerCall counts 16-bit values across all channels: 1152 per channel, so 2304 for stereo.
  s->outBufferSize = 1152 * 5 / 4 + 7200;  // twolame's own bound for one frame's worth, and the flush
  *outBufferSize = s->outBufferSize;
  *stream = s;
  return BE_ERR_SUCCESSFUL;
}

// samples counts interleaved values and is divided by the channel count, so 2304 stereo values
// make 1152 frames; zero samples with a null input is accepted.
BLADE_EXPORT BE_ERR beEncodeChunk(HBE_STREAM stream, uint32_t samples, int16_t* input, uint8_t* output,
                                  uint32_t* outBytes) {
  auto* s = static_cast<Stream*>(stream);
  if (!s || !output || !outBytes || (samples && !input)) return BE_ERR_FAILED;
  int n = twolame_encode_buffer_interleaved(s->opts, input, int(samples / uint32_t(s->channels)), output,
                                            int(s->outBufferSize));
  *outBytes = n < 0 ? 0 : uint32_t(n);
  // A negative twolame result is reported as zero bytes and BE_ERR_FAILED.
  return n < 0 ? BE_ERR_FAILED : BE_ERR_SUCCESSFUL;
}

// Flushes the buffered audio into output; the stream still has to be freed with beCloseStream.
BLADE_EXPORT BE_ERR beDeinitStream(HBE_STREAM stream, uint8_t* output, uint32_t* outBytes) {
  auto* s = static_cast<Stream*>(stream);
  if (!s || !output || !outBytes) return BE_ERR_FAILED;
  int n = twolame_encode_flush(s->opts, output, int(s->outBufferSize));
  *outBytes = n < 0 ? 0 : uint32_t(n);
  return n < 0 ? BE_ERR_FAILED : BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beCloseStream(HBE_STREAM stream) {
  auto* s = static_cast<Stream*>(stream);
  if (!s) return BE_ERR_FAILED;
  twolame_close(&s->opts);
  delete s;
  return BE_ERR_SUCCESSFUL;
}

// Major and minor are parsed from twolame's version text and stay 0 if it does not start with
// "number.number".
BLADE_EXPORT void beVersion(BE_VERSION* version) {
  if (!version) return;
  int major = 0, minor = 0;
  sscanf(get_twolame_version(), "%d.%d", &major, &minor);
  blade::FillVersion(version, major, minor, 0, 0);
  snprintf(version->zHomepage, sizeof version->zHomepage, "%s", get_twolame_url());
}

}  // extern "C"
