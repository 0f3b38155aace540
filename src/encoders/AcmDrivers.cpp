/*
 * Presents FFmpeg's MP3 encoders as codec-manager drivers and runs one of them as a conversion
 * stream. EnumerateAcmDrivers walks the loaded codecs and keeps MP3 encoders that take the rate
 * and a 16-bit or float input; each gets a list of bit-rate and channel formats.
 * CAcmDriverStream::Open finds the encoder again by its short name and sets up an Impl with the
 * codec context, a reusable frame and packet, and a queue of encoded bytes. Convert cuts the PCM
 * into codec frames and Impl::Encode lays samples out for the codec. Drain then moves finished
 * packets into the queue that Convert hands out.
 */
#include "encoders/AcmDrivers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "core/Trace.h"
#include "encoders/FfmpegLibrary.h"

namespace {

// Layer III bit rates in kbit/s: the first list is for MPEG-1 sample rates, the second for the
// lower MPEG-2 rates.
const int kMpeg1Rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kMpeg2Rates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

bool TakesRate(const AVCodec* codec, int rate) {
  // A codec with no rate list takes any rate; otherwise the list ends with 0.
  if (!codec->supported_samplerates) return true;
  for (const int* r = codec->supported_samplerates; *r; ++r)
    if (*r == rate) return true;
  return false;
}

AVSampleFormat InputFormat(const AVCodec* codec) {
  // With no format list, the encoder is taken to accept S16P. Otherwise the first of S16P, S16 and
  // FLTP that it lists is used, in that order; if it lists none of them, the encoder is not
  // offered.
  if (!codec->sample_fmts) return AV_SAMPLE_FMT_S16P;
  for (AVSampleFormat wanted : {AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP})
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == wanted) return wanted;
  return AV_SAMPLE_FMT_NONE;
}

const AVCodec* FindMp3Encoder(const std::string& name) {
  const PlymFfmpegCodecs* ff = FfmpegCodecs();
  if (!ff) return nullptr;
  const AVCodec* codec = ff->avcodec_find_encoder_by_name(name.c_str());
  // A codec of another kind under that name is refused, so Open never starts a non-MP3 encoder.
  return codec && codec->id == AV_CODEC_ID_MP3 ? codec : nullptr;
}

}  // namespace

std::vector<CAcmDriverInfo> EnumerateAcmDrivers(int rate, int channels) {
  std::vector<CAcmDriverInfo> drivers;
  const PlymFfmpegCodecs* ff = FfmpegCodecs();
  if (!ff) {
    // No drivers: the codec manager's encoder is then not offered.
    PLYM_TRACE0(TraceModule::EncoderWinCodec, "%s\n", FfmpegCodecsError().c_str());
    return drivers;
  }
  void* it = nullptr;
  while (const AVCodec* codec = ff->av_codec_iterate(&it)) {
    // A channel count outside 1 to 2 gives no drivers at all.
    if (!ff->av_codec_is_encoder(codec) || codec->id != AV_CODEC_ID_MP3 || !TakesRate(codec, rate) ||
        InputFormat(codec) == AV_SAMPLE_FMT_NONE || channels < 1 || channels > 2)
      continue;
    CAcmDriverInfo driver;
    driver.strShortName = codec->name;
    driver.strLongName = codec->long_name ? codec->long_name : codec->name;
    char rateText[16];
    // 44100 becomes "44.100" and 22050 becomes "22.050".
    std::snprintf(rateText, sizeof rateText, "%d.%03d", rate / 1000, rate % 1000);
    // Stereo formats come first, then mono, each over the 14 bit rates of the table for the rate.
    // A driver therefore has 28 formats with nFormatIndex 0 to 27, and nFormatTag keeps its
    // default of 85.
    for (int outChannels : {2, 1}) {
      for (int kbps : rate >= 32000 ? kMpeg1Rates : kMpeg2Rates) {
        CAcmFormat f;
        f.nFormatIndex = int(driver.formats.size());
        f.nSampleRate = rate;
        f.nChannels = outChannels;
        f.nBitRate = kbps;
        char name[128];
        std::snprintf(name, sizeof name, "MPEG Layer-3, %d kBit/s, %s kHz, %s", kbps, rateText,
                      outChannels == 2 ? "Stereo" : "Mono");
        f.strName = name;
        driver.formats.push_back(f);
      }
    }
    drivers.push_back(std::move(driver));
  }
  return drivers;
}

struct CAcmDriverStream::Impl {
  const PlymFfmpegCodecs* ff = FfmpegCodecs();
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16P;
  int inChannels = 2;
  int outChannels = 2;
  bool ended = false;
  std::deque<uint8_t> pending;  // encoded bytes not yet handed out

  ~Impl() {
    // Without the FFmpeg function table, Open fails before allocating anything, so there is
    // nothing to free.
    if (!ff) return;
    ff->av_packet_free(&packet);
    ff->av_frame_free(&frame);
    ff->avcodec_free_context(&context);
  }

  bool Drain() {
    for (;;) {
      int r = ff->avcodec_receive_packet(context, packet);
      // EAGAIN means the encoder wants more input and EOF that it has been flushed empty; both end
      // the loop with success.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // Packet bytes are copied into pending before the packet is unreferenced for reuse.
      pending.insert(pending.end(), packet->data, packet->data + packet->size);
      ff->av_packet_unref(packet);
    }
  }

  // Encodes `frames` frames of interleaved 16-bit PCM (padded with silence to a whole frame when
  // the codec takes no short frames).
  bool Encode(const int16_t* pcm, int frames) {
    // The frame is reused: unref drops the previous buffers before new ones are allocated for this
    // call's sample count.
    ff->av_frame_unref(frame);
    const bool shortOk = context->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    // Without short-frame support, the frame keeps the codec's full frame_size, and positions past
    // frames are filled with zeros below.
    frame->nb_samples = shortOk ? frames : context->frame_size;
    frame->format = sampleFormat;
    frame->sample_rate = context->sample_rate;
    if (ff->av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0 || ff->av_frame_get_buffer(frame, 0) < 0)
      return false;
    const bool planar = ff->av_sample_fmt_is_planar(sampleFormat);
    for (int i = 0; i < frame->nb_samples; ++i) {
      for (int c = 0; c < outChannels; ++c) {
        int value = 0;
        if (i < frames) {
          const int16_t* f = pcm + size_t(i) * size_t(inChannels);
          // Stereo to mono averages the pair (1000 and -3000 give -1000), mono to stereo repeats
          // the one value, and equal counts copy.
          value = outChannels == inChannels ? f[c] : inChannels == 2 ? (f[0] + f[1]) / 2 : f[0];
        }
        if (sampleFormat == AV_SAMPLE_FMT_FLTP)
          reinterpret_cast<float*>(frame->data[c])[i] = float(value) * (1.0f / 32768.0f);
        else if (planar)
          reinterpret_cast<int16_t*>(frame->data[c])[i] = int16_t(value);
        else
          reinterpret_cast<int16_t*>(frame->data[0])[i * outChannels + c] = int16_t(value);
      }
    }
    return ff->avcodec_send_frame(context, frame) >= 0 && Drain();
  }
};

CAcmDriverStream::CAcmDriverStream() : m(std::make_unique<Impl>()) {}
CAcmDriverStream::~CAcmDriverStream() = default;

bool CAcmDriverStream::Open(const CAcmDriverInfo& driver, const CAcmFormat& format, int rate, int channels,
                            bool highQuality) {
  const AVCodec* codec = FindMp3Encoder(driver.strShortName);
  // The format fixes the rate, so a stream rate other than the one the format was enumerated for
  // is refused.
  if (!codec || rate != format.nSampleRate || channels < 1 || channels > 2) return false;
  // A fresh Impl is made, so reopening frees the previous context, frame and packet.
  m = std::make_unique<Impl>();
  const PlymFfmpegCodecs* ff = m->ff;
  m->sampleFormat = InputFormat(codec);
  m->inChannels = channels;
  m->outChannels = format.nChannels;
  m->context = ff->avcodec_alloc_context3(codec);
  m->frame = ff->av_frame_alloc();
  m->packet = ff->av_packet_alloc();
  if (!m->context || !m->frame || !m->packet) return false;
  m->context->sample_rate = rate;
  m->context->sample_fmt = m->sampleFormat;
  ff->av_channel_layout_default(&m->context->ch_layout, format.nChannels);
  // kbit/s to bit/s: 128 becomes 128000.
  m->context->bit_rate = int64_t(format.nBitRate) * 1000;
  // Non-real-time conversion: the encoder's slower, better search.
  m->context->compression_level = highQuality ? 2 : 5;
  return ff->avcodec_open2(m->context, codec, nullptr) >= 0;
}

uint32_t CAcmDriverStream::BlockBytes() const {
  // Input bytes per codec frame: 1152 samples of stereo 16-bit PCM give 1152 × 2 × 2 = 4608.
  return m->context ? uint32_t(m->context->frame_size * m->inChannels * 2) : 0;
}

bool CAcmDriverStream::Convert(const uint8_t* source, uint32_t length, uint8_t* target, uint32_t capacity, bool end,
                               uint32_t& consumed, uint32_t& produced) {
  consumed = produced = 0;
  if (!m->context) return false;
  const uint32_t block = BlockBytes();
  std::vector<int16_t> pcm(block / 2);
  bool ok = true;
  // Only whole blocks are encoded, and a shorter remainder is left unconsumed for the caller to
  // stage with more input. After the end, nothing more is encoded.
  while (ok && !m->ended && length - consumed >= block) {
    std::memcpy(pcm.data(), source + consumed, block);
    ok = m->Encode(pcm.data(), m->context->frame_size);
    consumed += block;
  }
  if (ok && end && !m->ended) {
    // At the end, the remainder is cut to whole input frames: 1001 bytes of stereo give 1000
    // bytes, or 250 frames, and the odd byte is still reported as consumed.
    if (const uint32_t rest = (length - consumed) / uint32_t(2 * m->inChannels) * uint32_t(2 * m->inChannels)) {
      std::memcpy(pcm.data(), source + consumed, rest);
      ok = m->Encode(pcm.data(), int(rest / uint32_t(2 * m->inChannels)));
    }
    consumed = length;
    m->ended = true;
    // A null frame flushes the encoder, and Drain collects its last packets.
    ok = ok && m->ff->avcodec_send_frame(m->context, nullptr) >= 0 && m->Drain();
  }
  // At most capacity bytes are handed out. The rest stays in pending for later calls, which after
  // the end only hand out what is left.
  produced = uint32_t(std::min<size_t>(capacity, m->pending.size()));
  std::copy_n(m->pending.begin(), produced, target);
  m->pending.erase(m->pending.begin(), m->pending.begin() + produced);
  return ok;
}
