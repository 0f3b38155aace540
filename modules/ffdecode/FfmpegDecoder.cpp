/*
 * Opens a file with libavformat, decodes its best audio stream and converts each decoded frame
 * through libswresample into interleaved signed 16-bit PCM at the rate and layout the stream had
 * when opened. State owns every FFmpeg object; Open replaces it, and Close or destruction frees
 * it. Next pulls frames from the decoder and reads a packet only when the decoder asks for input;
 * at end of input it drains the decoder and then the converter. SeekMs moves the demuxer, empties
 * the decoder and converter, and restarts the sample count that PositionMs builds on.
 */
#include "FfmpegDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>

namespace ffdecode {

namespace {

// av_strerror fills the zeroed buffer, cut to its size, and the text is copied into the returned
// string.
std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry. Keys are lower-cased, and emplace
// keeps the first value for a key, so whichever dictionary is collected first wins on duplicates.
void CollectTags(const AVDictionary* dict, std::map<std::string, std::string>& tags) {
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
    std::string key = e->key;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    tags.emplace(key, e->value);
  }
}

// FFmpeg's own messages would go to the terminal of whoever runs us; failures are reported by
// the callers instead.
void QuietLibraryLog() {
  // The function-local static runs the lambda once per process. The level is only lowered, so a
  // stricter level set elsewhere stays.
  static const bool quiet = [] {
    if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
    return true;
  }();
  (void)quiet;
}

}  // namespace

struct FfmpegDecoder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int rate = 0;
  int channels = 0;
  AVChannelLayout outLayout{};
  // What the converter was set up for; a change mid-stream (chained Ogg) sets it up again.
  int swrInFormat = -1, swrInRate = 0;
  AVChannelLayout swrInLayout{};
  bool inputEnded = false;   // no more packets: the decoder is being drained
  bool decoderDone = false;  // the decoder has given its last frame
  int64_t samplesOut = 0;    // frames delivered since the start or the last seek
  int64_t seekBaseMs = 0;
  std::map<std::string, std::string> tags;
  std::string error;

  ~State() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) avformat_close_input(&format);
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&swrInLayout);
  }

  // Keeps the converter while the frame's format, rate and layout match the last set-up, and
  // rebuilds it otherwise. Output is always S16 at `rate` in `outLayout`, so a mid-stream change
  // is converted back to the opening format. A frame with an unspecified order or no channels gets
  // a default layout for its own count, or for `channels` when it reports zero. The frame's own
  // layout is stored, not the substitute, so the next identical frame matches.
  bool SetUpConverter(const AVFrame* f) {
    if (swr && f->format == swrInFormat && f->sample_rate == swrInRate &&
        av_channel_layout_compare(&f->ch_layout, &swrInLayout) == 0)
      return true;
    swr_free(&swr);
    AVChannelLayout in{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0)
      av_channel_layout_default(&in, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : channels);
    else
      av_channel_layout_copy(&in, &f->ch_layout);
    int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &in, AVSampleFormat(f->format),
                                 f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || swr_init(swr) < 0) {
      error = "cannot convert the decoded samples";
      swr_free(&swr);
      return false;
    }
    swrInFormat = f->format;
    swrInRate = f->sample_rate;
    av_channel_layout_uninit(&swrInLayout);
    av_channel_layout_copy(&swrInLayout, &f->ch_layout);
    return true;
  }

  // Converts `f` (or, with null, what the converter still holds) into pcm; false on failure.
  bool Convert(const AVFrame* f, std::vector<uint8_t>& pcm) {
    int inSamples = f ? f->nb_samples : 0;
    // swr_get_out_samples gives an upper bound on output frames for this input plus what the
    // converter buffers; with zero input it covers only the buffered part.
    int capacity = swr_get_out_samples(swr, inSamples);
    if (capacity <= 0) {
      pcm.clear();
      return true;
    }
    // Two bytes per S16 sample per channel: 1152 stereo frames need 4608 bytes. S16 is
    // interleaved, so one output plane is enough.
    pcm.resize(size_t(capacity) * size_t(channels) * 2);
    uint8_t* out[1] = {pcm.data()};
    int got = swr_convert(swr, out, capacity, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                          inSamples);
    if (got < 0) {
      error = "cannot convert the decoded samples";
      return false;
    }
    // Shrinks to what was produced. samplesOut counts frames per channel, which PositionMs turns
    // into milliseconds.
    pcm.resize(size_t(got) * size_t(channels) * 2);
    samplesOut += got;
    return true;
  }
};

FfmpegDecoder::FfmpegDecoder() = default;
FfmpegDecoder::~FfmpegDecoder() = default;

// Any earlier State is dropped first, which closes the previous file. On each failure the partly
// built State stays, so LastError can report the reason.
bool FfmpegDecoder::Open(const std::string& path) {
  QuietLibraryLog();
  m_state = std::make_unique<State>();
  State& s = *m_state;
  int rc = avformat_open_input(&s.format, path.c_str(), nullptr, nullptr);
  if (rc < 0) {
    s.error = ErrorText(rc);
    return false;
  }
  if ((rc = avformat_find_stream_info(s.format, nullptr)) < 0) {
    s.error = ErrorText(rc);
    return false;
  }
  const AVCodec* decoder = nullptr;
  // Also returns the decoder for the chosen stream. A negative result tells "no stream" apart from
  // "no decoder".
  s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (s.stream < 0 || !decoder) {
    s.error = s.stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for the audio stream" : "no audio stream";
    return false;
  }
  AVStream* st = s.format->streams[s.stream];
  // Discarded streams' packets are dropped by the demuxer; Next still checks each packet's stream
  // index.
  for (unsigned i = 0; i < s.format->nb_streams; ++i)
    if (int(i) != s.stream) s.format->streams[i]->discard = AVDISCARD_ALL;
  s.codec = avcodec_alloc_context3(decoder);
  if (!s.codec || avcodec_parameters_to_context(s.codec, st->codecpar) < 0) {
    s.error = "cannot set up the decoder";
    return false;
  }
  // Gives the decoder the stream's time base for interpreting packet timestamps.
  s.codec->pkt_timebase = st->time_base;
  if ((rc = avcodec_open2(s.codec, decoder, nullptr)) < 0) {
    s.error = ErrorText(rc);
    return false;
  }
  s.rate = s.codec->sample_rate;
  s.channels = s.codec->ch_layout.nb_channels;
  if (s.rate <= 0 || s.channels <= 0) {
    s.error = "the audio stream has no sample rate or channels";
    return false;
  }
  // outLayout is fixed here and is what every converter set up later outputs.
  if (s.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&s.outLayout, s.channels);
  else
    av_channel_layout_copy(&s.outLayout, &s.codec->ch_layout);
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (!s.packet || !s.frame) {
    s.error = "out of memory";
    return false;
  }
  // Container tags are collected before the stream's, so they win on a shared key.
  CollectTags(s.format->metadata, s.tags);
  CollectTags(st->metadata, s.tags);
  return true;
}

void FfmpegDecoder::Close() { m_state.reset(); }

int FfmpegDecoder::SampleRate() const { return m_state ? m_state->rate : 0; }
int FfmpegDecoder::Channels() const { return m_state ? m_state->channels : 0; }

int64_t FfmpegDecoder::DurationMs() const {
  if (!m_state || !m_state->format) return 0;
  const AVFormatContext* f = m_state->format;
  // The container duration is in AV_TIME_BASE units (microseconds): 183500000 becomes 183500 ms.
  // Otherwise the stream's duration is rescaled from its time base.
  if (f->duration > 0) return f->duration / (AV_TIME_BASE / 1000);
  const AVStream* st = f->streams[m_state->stream];
  if (st->duration > 0) return av_rescale_q(st->duration, st->time_base, AVRational{1, 1000});
  return 0;
}

int FfmpegDecoder::BitRate() const {
  if (!m_state || !m_state->format) return 0;
  // The stream's bit rate is preferred, then the container's; a value that does not fit an int is
  // reported as 0.
  int64_t rate = m_state->format->streams[m_state->stream]->codecpar->bit_rate;
  if (rate <= 0) rate = m_state->format->bit_rate;
  return rate > 0 && rate < INT32_MAX ? int(rate) : 0;
}

bool FfmpegDecoder::Seekable() const {
  // True only when there is an I/O context and it reports ordinary seeking.
  return m_state && m_state->format && m_state->format->pb && (m_state->format->pb->seekable & AVIO_SEEKABLE_NORMAL);
}

const std::map<std::string, std::string>& FfmpegDecoder::Tags() const {
  static const std::map<std::string, std::string> none;
  return m_state ? m_state->tags : none;
}

const std::string& FfmpegDecoder::LastError() const {
  static const std::string closed = "not open";
  return m_state ? m_state->error : closed;
}

FfmpegDecoder::Result FfmpegDecoder::Next(std::vector<uint8_t>& pcm) {
  if (!m_state || !m_state->codec) return Result::Error;
  State& s = *m_state;
  pcm.clear();
  while (!s.decoderDone) {
    // Frames already decoded are taken first; a packet is read only when the decoder answers
    // EAGAIN.
    int rc = avcodec_receive_frame(s.codec, s.frame);
    if (rc == 0) {
      bool ok = s.SetUpConverter(s.frame) && s.Convert(s.frame, pcm);
      av_frame_unref(s.frame);
      if (!ok) return Result::Error;
      // An empty result means the converter kept the samples (resampling delay), so the loop goes
      // on for more input.
      if (!pcm.empty()) return Result::Data;
      continue;
    }
    if (rc == AVERROR_EOF) {
      s.decoderDone = true;
      break;
    }
    if (rc != AVERROR(EAGAIN)) continue;  // a frame that does not decode is skipped
    if (s.inputEnded) {
      // The decoder wants input but has been told there is none: it is done.
      s.decoderDone = true;
      break;
    }
    rc = av_read_frame(s.format, s.packet);
    if (rc < 0) {
      // A read error counts as end of input when it is EOF or the I/O context has reached its end;
      // anything else stops with Error.
      if (rc != AVERROR_EOF && !(s.format->pb && avio_feof(s.format->pb))) {
        s.error = ErrorText(rc);
        return Result::Error;
      }
      s.inputEnded = true;
      // A null packet puts the decoder into draining, after which receive_frame yields its
      // remaining frames and then AVERROR_EOF.
      avcodec_send_packet(s.codec, nullptr);
      continue;
    }
    // The send result is not checked: a rejected packet is dropped and the loop reads the next.
    if (s.packet->stream_index == s.stream) avcodec_send_packet(s.codec, s.packet);  // bad packets are skipped
    av_packet_unref(s.packet);
  }
  // What the converter still holds (nothing when rates match).
  if (s.swr) {
    // Each call after decoding ends converts what the converter still buffers; once that is empty,
    // this and every later call return End.
    if (!s.Convert(nullptr, pcm)) return Result::Error;
    if (!pcm.empty()) return Result::Data;
  }
  return Result::End;
}

int64_t FfmpegDecoder::PositionMs() const {
  if (!m_state || m_state->rate <= 0) return 0;
  // Example: seekBaseMs 30000 and 88200 frames at 44100 Hz give 30000 + 2000 = 32000 ms.
  return m_state->seekBaseMs + m_state->samplesOut * 1000 / m_state->rate;
}

bool FfmpegDecoder::SeekMs(int64_t ms) {
  if (!m_state || !m_state->format) return false;
  State& s = *m_state;
  if (ms < 0) ms = 0;
  // Stream index -1 makes the timestamp AV_TIME_BASE units; BACKWARD lands at or before the
  // target, yet the position restarts from `ms` itself.
  if (av_seek_frame(s.format, -1, ms * (AV_TIME_BASE / 1000), AVSEEK_FLAG_BACKWARD) < 0) return false;
  // Flushing drops frames decoded before the seek, and re-initialising the converter drops its
  // buffered samples. Clearing both end flags lets Next read again after a file was played to the
  // end.
  avcodec_flush_buffers(s.codec);
  if (s.swr) swr_init(s.swr);
  s.inputEnded = false;
  s.decoderDone = false;
  s.samplesOut = 0;
  s.seekBaseMs = ms;
  return true;
}

// Opens, probes and closes in one go, keeping nothing. No decoder is requested, so a stream
// without one still counts.
bool HasAudioStream(const std::string& path) {
  QuietLibraryLog();
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
  bool found = avformat_find_stream_info(format, nullptr) >= 0 &&
               av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  avformat_close_input(&format);
  return found;
}

}  // namespace ffdecode
