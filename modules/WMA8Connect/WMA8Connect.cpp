// The WMA encoder interface over FFmpeg's wmav2 encoder in an ASF file; tag elements through
// TagLib's ASF support.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}
#include <taglib/asffile.h>
#include <taglib/asftag.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "WMA8Connect.h"

#define WMA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Process-wide defaults set by SetSettings; each compression object copies them when created, and
// its sample rate is then replaced by the input's.
struct Settings {
  int bitrateKbps = 128;
  bool stereo = true;
  int sampleRate = 44100;
};

// Guards g_settings only; compression objects have no lock of their own.
std::mutex g_settingsLock;
Settings g_settings;

// One output file: the ASF muxer, the wmav2 encoder and a FIFO of planar float samples that
// gathers input until a whole codec frame is ready. The destructor frees whatever OpenCompressor
// managed to allocate, so a partly opened object can simply be deleted.
struct Compressor {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int inChannels = 2;
  // Presentation time in samples, matching the codec's 1/sampleRate time base.
  int64_t pts = 0;
  bool headerWritten = false;
  // finished is set after the last block and failed after any error; ANewDataBlockArrived refuses
  // further blocks in either case.
  bool finished = false;
  bool failed = false;

  ~Compressor() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    if (fifo) av_audio_fifo_free(fifo);
    avcodec_free_context(&codec);
    if (format) {
      // The file is still open here only if Finish did not get as far as closing it.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

// Builds the muxer, encoder, stream and FIFO, opens the file and writes the ASF header last; on
// failure it returns the error and leaves the partial objects for the destructor.
int OpenCompressor(Compressor& c, const char* fileName, const WMA_WAVEFORMAT& in, const Settings& s) {
  if (avformat_alloc_output_context2(&c.format, nullptr, "asf", fileName) < 0 || !c.format) return WMA_MEMORY_ERROR;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  if (!codec) return WMA_CODEC_ERROR;
  c.codec = avcodec_alloc_context3(codec);
  c.frame = av_frame_alloc();
  c.packet = av_packet_alloc();
  c.stream = avformat_new_stream(c.format, nullptr);
  if (!c.codec || !c.frame || !c.packet || !c.stream) return WMA_MEMORY_ERROR;
  c.codec->sample_rate = s.sampleRate;
  // wmav2 takes planar float input, which is why AddSamples converts from 16-bit integers.
  c.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&c.codec->ch_layout, s.stereo ? 2 : 1);
  c.codec->bit_rate = int64_t(s.bitrateKbps) * 1000;
  // One tick per sample: at 44100 Hz a frame of 2048 samples advances pts by 2048.
  c.codec->time_base = AVRational{1, s.sampleRate};
  // A format that stores codec headers globally needs the encoder to produce them in extradata.
  if (c.format->oformat->flags & AVFMT_GLOBALHEADER) c.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c.codec, codec, nullptr) < 0) return WMA_CODEC_ERROR;
  if (avcodec_parameters_from_context(c.stream->codecpar, c.codec) < 0) return WMA_MEMORY_ERROR;
  c.stream->time_base = c.codec->time_base;
  // The initial capacity is one codec frame; writes grow the FIFO as needed.
  c.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, c.codec->ch_layout.nb_channels, c.codec->frame_size);
  if (!c.fifo) return WMA_MEMORY_ERROR;
  // The input's interleave count, independent of the output channel count chosen in the settings.
  c.inChannels = in.nChannels;
  if (avio_open(&c.format->pb, fileName, AVIO_FLAG_WRITE) < 0) return WMA_FILE_ERROR;
  if (avformat_write_header(c.format, nullptr) < 0) return WMA_FILE_ERROR;
  c.headerWritten = true;
  return WMA_OK;
}

// Writes every packet the codec has ready.
int WritePackets(Compressor& c) {
  // Stops at EAGAIN, when the encoder wants more input, or at EOF after a flush.
  for (;;) {
    int r = avcodec_receive_packet(c.codec, c.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return WMA_OK;
    if (r < 0) return WMA_CODEC_ERROR;
    // The muxer may change the stream's time base when it writes the header, so timestamps are
    // converted from the codec's.
    av_packet_rescale_ts(c.packet, c.codec->time_base, c.stream->time_base);
    c.packet->stream_index = c.stream->index;
    if (av_interleaved_write_frame(c.format, c.packet) < 0) return WMA_FILE_ERROR;
  }
}

// Encodes one frame of `frames` samples from the FIFO (zeros after them up to the codec's frame).
int EncodeFrame(Compressor& c, int frames) {
  // Drops the previous frame's buffers so each frame gets fresh, writable ones.
  av_frame_unref(c.frame);
  c.frame->nb_samples = c.codec->frame_size;
  c.frame->format = c.codec->sample_fmt;
  c.frame->sample_rate = c.codec->sample_rate;
  if (av_channel_layout_copy(&c.frame->ch_layout, &c.codec->ch_layout) < 0 || av_frame_get_buffer(c.frame, 0) < 0)
    return WMA_MEMORY_ERROR;
  // Zeroing first pads a short final frame with silence.
  for (int ch = 0; ch < c.codec->ch_layout.nb_channels; ++ch)
    std::memset(c.frame->data[ch], 0, size_t(c.codec->frame_size) * sizeof(float));
  // Reading fewer samples than requested counts as a codec error.
  if (av_audio_fifo_read(c.fifo, reinterpret_cast<void**>(c.frame->data), frames) < frames) return WMA_CODEC_ERROR;
  c.frame->pts = c.pts;
  // pts advances by a full frame even for the padded last one.
  c.pts += c.codec->frame_size;
  if (avcodec_send_frame(c.codec, c.frame) < 0) return WMA_CODEC_ERROR;
  return WritePackets(c);
}

// Converts interleaved 16-bit input to float planes in chunks of 1024 frames, scaling by 1/32768,
// then encodes every whole codec frame in the FIFO; the remainder waits for the next call or for
// Finish.
int AddSamples(Compressor& c, const int16_t* samples, int frames) {
  const int outChannels = c.codec->ch_layout.nb_channels;
  float planes[2][1024];
  for (int done = 0; done < frames;) {
    const int n = std::min(frames - done, 1024);
    for (int i = 0; i < n; ++i) {
      const int16_t* f = samples + size_t(done + i) * size_t(c.inChannels);
      // A sample of 16384 becomes 0.5; one-channel input is used for both left and right.
      const float left = f[0] * (1.0f / 32768.0f), right = c.inChannels == 2 ? f[1] * (1.0f / 32768.0f) : left;
      if (outChannels == 2) {
        planes[0][i] = left;
        planes[1][i] = right;
      } else {
        // Stereo input to mono output averages: left 0.5 and right -0.5 give 0.
        planes[0][i] = (left + right) * 0.5f;
      }
    }
    // The second plane is ignored by the FIFO when the output has one channel.
    void* data[2] = {planes[0], planes[1]};
    if (av_audio_fifo_write(c.fifo, data, n) < n) return WMA_MEMORY_ERROR;
    done += n;
  }
  while (av_audio_fifo_size(c.fifo) >= c.codec->frame_size)
    if (int s = EncodeFrame(c, c.codec->frame_size); s != WMA_OK) return s;
  return WMA_OK;
}

// Encodes the leftover samples as one zero-padded frame, flushes the encoder with a null frame,
// drains its packets, then writes the trailer and closes the file.
int Finish(Compressor& c) {
  if (int rest = av_audio_fifo_size(c.fifo); rest > 0)
    if (int s = EncodeFrame(c, rest); s != WMA_OK) return s;
  if (avcodec_send_frame(c.codec, nullptr) < 0) return WMA_CODEC_ERROR;
  if (int s = WritePackets(c); s != WMA_OK) return s;
  if (av_write_trailer(c.format) < 0) return WMA_FILE_ERROR;
  if (avio_closep(&c.format->pb) < 0) return WMA_FILE_ERROR;
  return WMA_OK;
}

}  // namespace

// Values are stored unchecked and affect only objects created afterwards; the result is 1 in every
// case.
WMA_EXPORT int SetSettings(int bitrateKbps, int stereo, int sampleRate, int drm) {
  std::lock_guard lock(g_settingsLock);
  g_settings.bitrateKbps = bitrateKbps;
  g_settings.stereo = stereo != 0;
  g_settings.sampleRate = sampleRate;
  (void)drm;  // files are never protected
  return 1;
}

// Accepts only PCM (format tag 1), 16-bit, one or two channels; on any failure it returns null and
// reports the reason through status.
WMA_EXPORT WMA_HANDLE CreateNewCompressionObject(const char* fileName, int* status, const WMA_WAVEFORMAT* format) {
  int result = WMA_OK;
  Compressor* c = nullptr;
  if (!fileName || !format || format->wFormatTag != 1 || format->wBitsPerSample != 16 || format->nChannels < 1 ||
      format->nChannels > 2) {
    result = WMA_CODEC_ERROR;
  } else if (!(c = new (std::nothrow) Compressor)) {
    result = WMA_MEMORY_ERROR;
  } else {
    Settings s;
    {
      std::lock_guard lock(g_settingsLock);
      s = g_settings;
    }
    // The output rate always follows the input rate; the stored sample rate setting is not used.
    s.sampleRate = int(format->nSamplesPerSec);
    result = OpenCompressor(*c, fileName, *format, s);
    if (result != WMA_OK) {
      delete c;
      c = nullptr;
    }
  }
  if (status) *status = result;
  return c;
}

// The byte count is cut to whole sample frames, so 10 bytes of stereo input (4 bytes a frame) give
// 2 frames and the last 2 bytes are dropped.
WMA_EXPORT void ANewDataBlockArrived(WMA_HANDLE handle, const void* data, uint32_t bytes, int last, int* status) {
  auto* c = static_cast<Compressor*>(handle);
  int result = WMA_OK;
  if (!c || c->finished || c->failed) {
    result = WMA_CODEC_ERROR;
  } else {
    const int frames = int(bytes / (2u * unsigned(c->inChannels)));
    // A block with no data, or a null pointer, still finishes the file when last is set.
    if (frames > 0 && data) result = AddSamples(*c, static_cast<const int16_t*>(data), frames);
    if (result == WMA_OK && last) {
      result = Finish(*c);
      // The object counts as finished even when Finish failed.
      c->finished = true;
    }
    if (result != WMA_OK) c->failed = true;
  }
  if (status) *status = result;
}

WMA_EXPORT void DeleteCompressionObject(WMA_HANDLE handle) { delete static_cast<Compressor*>(handle); }

// Opens an existing ASF file, sets one element and saves; an empty value succeeds without opening
// the file, and any exception becomes 0.
WMA_EXPORT int SetIDTagElement(const char* fileName, const char* element, const char* value) {
  if (!fileName || !element || !value) return 0;
  if (!*value) return 1;
  try {
    TagLib::ASF::File file(fileName);
    if (!file.isValid() || !file.tag()) return 0;
    TagLib::ASF::Tag* tag = file.tag();
    const TagLib::String text(value, TagLib::String::UTF8);
    const std::string name = element;
    // Known element names map to TagLib's fields or to named WM attributes.
    if (name == "ARTIST") {
      tag->setArtist(text);
    } else if (name == "TITLE") {
      tag->setTitle(text);
    } else if (name == "ALBUM") {
      tag->setAlbum(text);
    } else if (name == "Comment") {
      tag->setComment(text);
    } else if (name == "YEAR") {
      tag->setAttribute("WM/Year", text);
    } else if (name == "GENRE") {
      tag->setGenre(text);
    } else if (name == "TRACK") {
      // Counted from 0, as the old attribute has it; players read the number counted from 1.
      tag->setAttribute("WM/Track", text);
      // A track value of "4" stores WM/TrackNumber 5.
      tag->setAttribute("WM/TrackNumber", TagLib::String::number(text.toInt() + 1));
    } else if (name == "ENCODEDBY") {
      tag->setAttribute("WM/EncodedBy", text);
    } else if (name == "WM/MCDI") {
      // WM/MCDI is stored as the raw bytes of the value, without a terminator, rather than as
      // text.
      tag->setAttribute(name.c_str(), TagLib::ASF::Attribute(TagLib::ByteVector(value, unsigned(std::strlen(value)))));
    } else {
      // Any other element name is stored as a text attribute under that name.
      tag->setAttribute(name.c_str(), text);
    }
    return file.save() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// The extension is given without a dot.
WMA_EXPORT const char* GetExtensionYouCreate() { return "wma"; }
WMA_EXPORT void ShowConfigBit() {}
WMA_EXPORT void RemoveConfigBit() {}
