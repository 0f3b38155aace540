// The AAC encoder interface over FFmpeg's AAC encoder, writing ADTS frames.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "AacEnc.h"

#define AAC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A seven-byte ADTS header has no CRC.
constexpr int kAdtsHeaderBytes = 7;
// The largest raw frame: 6144 bits per channel.
constexpr int kMaxFrameBytesPerChannel = 768;
// A flush returns the encoder's delay and the last frame: room for a few frames.
constexpr int kFramesPerCall = 8;

// The position in this list is the sampling-frequency index written into the ADTS header.
const int kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// Example: 44100 gives 4; a rate not listed gives -1, which AacEncOpen rejects.
int SampleRateIndex(int rate) {
  for (int i = 0; i < int(sizeof kSampleRates / sizeof kSampleRates[0]); ++i)
    if (kSampleRates[i] == rate) return i;
  return -1;
}

// The object behind the opaque handle. `config` is the caller-visible settings, `context` is
// rebuilt by every OpenCodec, and `objectType`/`mpegVersion` are the values OpenCodec settled on,
// which every header is written from.
struct Encoder {
  int rate = 0;
  int channels = 0;
  AacConfiguration config{};
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int objectType = AAC_LOW;  // what the stream is encoded as
  int mpegVersion = AAC_MPEG2;
  bool flushed = false;
  std::deque<std::vector<uint8_t>> pending;  // ADTS frames that did not fit the caller's buffer

  // Each free call accepts a null member, so a partly built Encoder can be deleted.
  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
  }
};

// Opens FFmpeg's encoder for the configuration.
bool OpenCodec(Encoder& e) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return false;
  // Freeing the old context makes reconfiguration start a new encoder, with its delay and buffered
  // audio starting over.
  avcodec_free_context(&e.context);
  e.context = avcodec_alloc_context3(codec);
  if (!e.context) return false;
  AVCodecContext* c = e.context;
  c->sample_rate = e.rate;
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&c->ch_layout, e.channels);
  // bitRate is per channel: 64000 in stereo asks for 128000 bit/s.
  c->bit_rate = int64_t(e.config.bitRate) * e.channels;
  c->cutoff = e.config.bandWidth;
  // Main-profile prediction and long-term prediction are marked experimental in FFmpeg.
  c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  // Values other than Main and LTP fall back to Low for both the FFmpeg profile and the header.
  switch (e.config.objectType) {
    case AAC_MAIN: c->profile = FF_PROFILE_AAC_MAIN; e.objectType = AAC_MAIN; break;
    case AAC_LTP: c->profile = FF_PROFILE_AAC_LTP; e.objectType = AAC_LTP; break;
    default: c->profile = FF_PROFILE_AAC_LOW; e.objectType = AAC_LOW; break;
  }
  e.mpegVersion = e.config.mpegVersion == AAC_MPEG4 ? AAC_MPEG4 : AAC_MPEG2;
  // These are private options of FFmpeg's aac encoder, set before opening.
  av_opt_set_int(c->priv_data, "aac_tns", e.config.useTns ? 1 : 0, 0);
  // Mid/side allowed: the encoder decides per band; not allowed: never.
  av_opt_set_int(c->priv_data, "aac_ms", e.config.allowMidSide ? -1 : 0, 0);
  // After a failure `context` is null, so AacEncEncode returns -1 until a later configuration
  // opens.
  if (avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&e.context);
    return false;
  }
  return true;
}

// The 13-bit frame length counts the header and is spread over bytes 3 to 5. Example: 200 payload
// bytes give 207, so byte 3 gets 0 in its low bits, byte 4 gets 25 and byte 5 gets 0xFF.
std::vector<uint8_t> AdtsFrame(const Encoder& e, const uint8_t* data, int size) {
  const int length = size + kAdtsHeaderBytes;
  const int sampleIndex = SampleRateIndex(e.rate);
  std::vector<uint8_t> out(static_cast<size_t>(length));
  out[0] = 0xFF;
  out[1] = uint8_t(0xF1 | (e.mpegVersion == AAC_MPEG2 ? 0x08 : 0));  // sync, ID, layer 0, no CRC
  // The three-bit channel configuration is split: bit 2 ends this byte and the low two bits start
  // the next. With one or two channels, bit 2 is 0.
  out[2] = uint8_t((e.objectType & 3) << 6 | (sampleIndex & 0xF) << 2 | (e.channels >> 2 & 1));
  out[3] = uint8_t((e.channels & 3) << 6 | (length >> 11 & 3));
  out[4] = uint8_t(length >> 3 & 0xFF);
  out[5] = uint8_t((length & 7) << 5 | 0x1F);  // buffer fullness 0x7FF: variable rate
  out[6] = 0xFC;                                // one raw data block
  std::memcpy(out.data() + kAdtsHeaderBytes, data, size_t(size));
  return out;
}

// Collects the packets the encoder has ready; false on an encoder error.
bool Drain(Encoder& e) {
  for (;;) {
    int r = avcodec_receive_packet(e.context, e.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    e.pending.push_back(AdtsFrame(e, e.packet->data, e.packet->size));
    // Unreferencing lets the single packet be reused for the next receive.
    av_packet_unref(e.packet);
  }
}

}  // namespace

AAC_EXPORT AacEncHandle AacEncOpen(unsigned long sampleRate, unsigned int channels, unsigned long* inputSamples,
                                   unsigned long* maxOutputBytes) {
  // Only mono, stereo and rates in the ADTS table are accepted.
  if (channels < 1 || channels > 2 || SampleRateIndex(int(sampleRate)) < 0) return nullptr;
  auto* e = new (std::nothrow) Encoder;
  if (!e) return nullptr;
  e->rate = int(sampleRate);
  e->channels = int(channels);
  e->config = {AAC_MPEG2, AAC_LOW, 1, 0, 1, 64000, 16000};
  e->frame = av_frame_alloc();
  e->packet = av_packet_alloc();
  // Deleting runs the destructor, which frees whatever was allocated.
  if (!e->frame || !e->packet || !OpenCodec(*e)) {
    delete e;
    return nullptr;
  }
  // Interleaved values per call: frame_size per channel times channels, e.g. 1024 × 2 = 2048.
  if (inputSamples) *inputSamples = static_cast<unsigned long>(e->context->frame_size) * channels;
  if (maxOutputBytes)
    *maxOutputBytes = static_cast<unsigned long>(kFramesPerCall * (kMaxFrameBytesPerChannel * int(channels) + kAdtsHeaderBytes));
  return e;
}

AAC_EXPORT AacConfiguration* AacEncGetCurrentConfiguration(AacEncHandle handle) {
  // The pointer leads into the encoder, so edits made through it take effect when it is passed
  // back to AacEncSetConfiguration.
  return handle ? &static_cast<Encoder*>(handle)->config : nullptr;
}

AAC_EXPORT int AacEncSetConfiguration(AacEncHandle handle, AacConfiguration* configuration) {
  auto* e = static_cast<Encoder*>(handle);
  // No reconfiguration once the encoder has been flushed.
  if (!e || !configuration || e->flushed) return 0;
  if (configuration->bitRate <= 0 || configuration->bandWidth < 0 || configuration->mpegVersion < 0 ||
      configuration->mpegVersion > 1 || configuration->objectType < 0 || configuration->objectType > 3)
    return 0;
  // A caller passing back the pointer from AacEncGetCurrentConfiguration needs no copy.
  if (configuration != &e->config) e->config = *configuration;
  return OpenCodec(*e) ? 1 : 0;
}

AAC_EXPORT int AacEncEncode(AacEncHandle handle, const int16_t* input, unsigned int samples, unsigned char* output,
                            unsigned int outputSize) {
  auto* e = static_cast<Encoder*>(handle);
  if (!e || !e->context) return -1;
  // `samples` counts interleaved int16 values, not frames.
  if (samples > 0) {
    if (e->flushed || !input) return -1;
    // Values past the last whole frame are not read: 2047 values in stereo give 1023 frames.
    const int frames = int(samples) / e->channels;
    if (frames > e->context->frame_size) return -1;
    // The frame is unreferenced so that each call gets fresh buffers for the current size.
    av_frame_unref(e->frame);
    e->frame->nb_samples = frames;
    e->frame->format = AV_SAMPLE_FMT_FLTP;
    e->frame->sample_rate = e->rate;
    if (av_channel_layout_copy(&e->frame->ch_layout, &e->context->ch_layout) < 0 || av_frame_get_buffer(e->frame, 0) < 0)
      return -1;
    for (int c = 0; c < e->channels; ++c) {
      auto* plane = reinterpret_cast<float*>(e->frame->data[c]);
      // Scales to [-1, 1): -32768 becomes -1.0 and 16384 becomes 0.5.
      for (int i = 0; i < frames; ++i) plane[i] = float(input[i * e->channels + c]) * (1.0f / 32768.0f);
    }
    if (avcodec_send_frame(e->context, e->frame) < 0 || !Drain(*e)) return -1;
  } else if (!e->flushed) {
    e->flushed = true;
    if (avcodec_send_frame(e->context, nullptr) < 0 || !Drain(*e)) return -1;
  }
  unsigned int written = 0;
  // Only whole ADTS frames are copied; the first that does not fit waits, with those behind it,
  // for the next call.
  while (!e->pending.empty() && written + e->pending.front().size() <= outputSize) {
    std::memcpy(output + written, e->pending.front().data(), e->pending.front().size());
    written += unsigned(e->pending.front().size());
    e->pending.pop_front();
  }
  // Bytes written, which is 0 when nothing was pending or nothing fitted.
  return int(written);
}

// Deleting a null handle does nothing.
AAC_EXPORT void AacEncClose(AacEncHandle handle) { delete static_cast<Encoder*>(handle); }
