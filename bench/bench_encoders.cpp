// Our encoder objects against the codec libraries called directly, on the same audio: the ratio is
// what our framework costs on top of the library.
//
//   build/bin/bench_encoders [SECONDS_OF_AUDIO] [RUNS]      (defaults: 60 s, 3 runs; best run counts)
#include <FLAC/stream_encoder.h>
#include <lame/lame.h>
#include <sndfile.h>
#include <twolame.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/Config.h"
#include "core/Paths.h"
#include "encoders/Encode.h"

namespace {

using Samples = std::vector<int16_t>;
constexpr int kRate = 44100;

// Builds `seconds` × 44100 interleaved stereo frames: a 220 Hz tone on the left and 330 Hz on the
// right, a 3520 Hz tone on both, and Gaussian noise. The fixed seed makes every run and both sides
// encode identical samples. The tones peak at 9000 + 6000 = 15000, leaving about 17,700 of int16
// headroom, over twenty noise standard deviations.
Samples MakeAudio(int seconds) {
  Samples s(size_t(seconds) * kRate * 2);
  std::mt19937 gen(3);
  std::normal_distribution<double> noise(0, 800);
  for (size_t i = 0; i < s.size() / 2; ++i)
    for (int c = 0; c < 2; ++c)
      s[2 * i + c] = int16_t(std::lround(9000 * std::sin(2 * M_PI * (220 + 110 * c) * double(i) / kRate) +
                                         6000 * std::sin(2 * M_PI * 3520 * double(i) / kRate) + noise(gen)));
  return s;
}

// Returns the shortest wall time over `runs` calls, so one slow run caused by caching or
// scheduling does not count. With runs at 0 or below, nothing runs and 1e30 comes back.
double BestSeconds(int runs, const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Our path: the encoder object in the calling order, fed from memory in its own chunk size.
void EncodeWithObject(int id, const Samples& audio, const std::string& name) {
  std::unique_ptr<CEncoder> enc = CreateEncoderObject(id);
  // The short-circuit order opens the stream only after a successful init, and a nonzero return
  // means failure. Any failure ends the whole program with status 1 rather than timing a half-open
  // encoder.
  if (!enc || enc->InitEncoder(nullptr) || enc->OpenStream(name, kRate, 2)) {
    std::fprintf(stderr, "encoder %d failed to open\n", id);
    std::exit(1);
  }
  // The size is counted in int16 samples, not frames, so the last chunk can be shorter. Only its
  // first n samples are passed on, so stale samples left past n are never encoded.
  Samples chunk(enc->m_dwInBufferSize);
  for (size_t pos = 0; pos < audio.size(); pos += chunk.size()) {
    size_t n = std::min(chunk.size(), audio.size() - pos);
    std::copy_n(audio.begin() + long(pos), n, chunk.begin());
    enc->EncodeChunk(chunk.data(), uint32_t(n));
  }
  enc->CloseStream();
  enc->DeInitEncoder();
}

void WavDirect(const Samples& audio, const std::string& file) {
  SF_INFO info{0, kRate, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 0};
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  // sf_write_short counts items, so 8192 samples are 4096 stereo frames. The last write passes
  // only what remains.
  for (size_t pos = 0; pos < audio.size(); pos += 8192)
    sf_write_short(f, audio.data() + pos, sf_count_t(std::min<size_t>(8192, audio.size() - pos)));
  sf_close(f);
}

void FlacDirect(const Samples& audio, const std::string& file) {
  FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(e, 2);
  FLAC__stream_encoder_set_bits_per_sample(e, 16);
  FLAC__stream_encoder_set_sample_rate(e, kRate);
  FLAC__stream_encoder_set_streamable_subset(e, false);
  FLAC__stream_encoder_set_blocksize(e, 1152);
  FLAC__stream_encoder_set_do_mid_side_stereo(e, true);
  FLAC__stream_encoder_set_max_lpc_order(e, 12);
  FLAC__stream_encoder_set_do_exhaustive_model_search(e, true);
  FLAC__stream_encoder_set_min_residual_partition_order(e, 0);
  FLAC__stream_encoder_set_max_residual_partition_order(e, 6);
  FLAC__stream_encoder_init_file(e, file.c_str(), nullptr, nullptr);
  // libFLAC takes 32-bit samples, so each int16 is widened. 2304 samples are 1152 frames, one
  // block at the block size set above. process_interleaved takes a frame count, hence n / 2.
  std::vector<FLAC__int32> wide(2304);
  for (size_t pos = 0; pos < audio.size(); pos += wide.size()) {
    size_t n = std::min(wide.size(), audio.size() - pos);
    for (size_t i = 0; i < n; ++i) wide[i] = audio[pos + i];
    FLAC__stream_encoder_process_interleaved(e, wide.data(), unsigned(n / 2));
  }
  FLAC__stream_encoder_finish(e);
  FLAC__stream_encoder_delete(e);
}

void VorbisDirect(const Samples& audio, const std::string& file) {
  FILE* out = fopen(file.c_str(), "wb");
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, 2, kRate, 0.5f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_packet h[3], op;
  ogg_page og;
  vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
  for (auto& p : h) ogg_stream_packetin(&os, &p);
  while (ogg_stream_flush(&os, &og)) fwrite(og.header, 1, size_t(og.header_len), out), fwrite(og.body, 1, size_t(og.body_len), out);
  // The loop runs one pass past the end with frames at 0, and vorbis_analysis_wrote(0) marks end
  // of stream so the last blocks drain before the break. For 60 s there are 5,292,000 samples. The
  // last chunk at 5,289,984 holds 2016 samples (1008 frames). The next pos, 5,292,032, is past the
  // end, and min(pos, size) keeps the subtraction from wrapping, so frames is 0.
  for (size_t pos = 0;; pos += 2048) {
    const int frames = int(std::min<size_t>(2048, audio.size() - std::min(pos, audio.size())) / 2);
    if (frames) {
      float** buf = vorbis_analysis_buffer(&vd, frames);
      for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) buf[c][i] = audio[pos + size_t(2 * i + c)] / 32768.0f;
    }
    vorbis_analysis_wrote(&vd, frames);
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og))
          fwrite(og.header, 1, size_t(og.header_len), out), fwrite(og.body, 1, size_t(og.body_len), out);
      }
    }
    if (!frames) break;
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  fclose(out);
}

void LameDirect(const Samples& audio, const std::string& file) {
  FILE* out = fopen(file.c_str(), "w+b");  // the tag step reads the file back
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, kRate);
  lame_set_out_samplerate(gf, kRate);
  lame_set_num_channels(gf, 2);
  lame_set_mode(gf, STEREO);
  lame_set_brate(gf, 128);
  lame_set_quality(gf, 5);
  lame_set_bWriteVbrTag(gf, 1);
  lame_init_params(gf);
  // 8640 bytes is 1.25 × 1152 + 7200, the LAME worst case for one call of 1152 frames per channel,
  // so no call can overflow the buffer.
  std::vector<uint8_t> mp3(8640);
  for (size_t pos = 0; pos < audio.size(); pos += 2304) {
    int frames = int(std::min<size_t>(2304, audio.size() - pos) / 2);
    int n = lame_encode_buffer_interleaved(gf, const_cast<int16_t*>(audio.data() + pos), frames, mp3.data(), int(mp3.size()));
    fwrite(mp3.data(), 1, size_t(n), out);
  }
  int n = lame_encode_flush(gf, mp3.data(), int(mp3.size()));
  fwrite(mp3.data(), 1, size_t(n), out);
  lame_mp3_tags_fid(gf, out);
  lame_close(gf);
  fclose(out);
}

void TwolameDirect(const Samples& audio, const std::string& file) {
  FILE* out = fopen(file.c_str(), "wb");
  twolame_options* o = twolame_init();
  twolame_set_num_channels(o, 2);
  twolame_set_in_samplerate(o, kRate);
  twolame_set_out_samplerate(o, kRate);
  twolame_set_mode(o, TWOLAME_STEREO);
  twolame_set_bitrate(o, 128);
  // Both MP2 sides must use the same padding for the byte streams to match in work.
  twolame_set_padding(o, TWOLAME_PAD_ALL);
  twolame_init_params(o);
  std::vector<uint8_t> mp2(8640);
  for (size_t pos = 0; pos < audio.size(); pos += 2304) {
    int frames = int(std::min<size_t>(2304, audio.size() - pos) / 2);
    int n = twolame_encode_buffer_interleaved(o, audio.data() + pos, frames, mp2.data(), int(mp2.size()));
    fwrite(mp2.data(), 1, size_t(n), out);
  }
  int n = twolame_encode_flush(o, mp2.data(), int(mp2.size()));
  fwrite(mp2.data(), 1, size_t(n), out);
  // Takes the address of the pointer, so the library can free the options and clear the pointer.
  twolame_close(&o);
  fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  // Both values come from atoi, so a non-numeric argument reads as 0.
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  char dirTemplate[] = "/tmp/plym-bench-XXXXXX";
  const std::string dir = mkdtemp(dirTemplate);
  // The encoder objects read their settings through the config instance set below, so they use
  // this temporary folder's settings file.
  plym::SetAppPath(dir);  // settings of our own, not the user's
  CConfig config;
  SetConfigInstance(&config);
  CIniFile& ini = Config().Ini();
  // The same work on both sides: MP3/MP2 CBR 128 kbit/s at normal quality, Vorbis quality 0.5,
  // FLAC level 8, 16-bit PCM WAV.
  ini.SetValue("EncoderSetting_00", "bCRC", 0);
  ini.SetValue("EncoderSetting_00", "nOutSampleRate", 0);
  ini.SetValue("EncoderSetting_04", "bCRC", 0);

  // Made once outside the timed region and shared by every row and run, so only encoding is
  // measured.
  const Samples audio = MakeAudio(seconds);
  struct Row {
    const char* name;
    int id;
    const char* ext;
    void (*direct)(const Samples&, const std::string&);
  } rows[] = {
      {"WAV (libsndfile)", ENCODER_WAV, "wav", WavDirect},
      {"FLAC level 8 (libFLAC)", ENCODER_FLAC_DLL, "flac", FlacDirect},
      {"Ogg Vorbis q0.5 (libvorbis)", ENCODER_VORBIS_DLL, "ogg", VorbisDirect},
      {"MP3 128k (lame_enc.so / libmp3lame)", ENCODER_LAME_DLL, "mp3", LameDirect},
      {"MP2 128k (MP2Enc.so / twolame)", ENCODER_MP2_DLL, "mp2", TwolameDirect},
  };
  std::printf("%d s of stereo audio, best of %d runs\n", seconds, runs);
  std::printf("%-38s %10s %10s %8s\n", "encoder", "ours (s)", "library (s)", "ratio");
  for (const Row& row : rows) {
    // Our side gets a path without an extension, and the object adds its own; the cleanup list
    // below expects ours.wav, ours.flac and so on. Each run writes over the previous one's file.
    const double ours = BestSeconds(runs, [&] { EncodeWithObject(row.id, audio, dir + "/ours"); });
    const double lib = BestSeconds(runs, [&] { row.direct(audio, dir + "/direct." + row.ext); });
    // Ratio is ours over the library's, so 1.200 means our path took 20% longer, for example 1.2 s
    // against 1.0 s.
    std::printf("%-38s %10.3f %10.3f %8.3f\n", row.name, ours, lib, ours / lib);
  }
  // Cleared before `config` goes out of scope at the end of main.
  SetConfigInstance(nullptr);
  std::string cleanup = dir;
  for (const char* f : {"ours.wav", "ours.flac", "ours.ogg", "ours.mp3", "ours.mp2", "direct.wav", "direct.flac",
                        "direct.ogg", "direct.mp3", "direct.mp2", "Plym Audio CD Ripper.ini"})
    unlink((dir + "/" + f).c_str());
  // rmdir only removes an empty folder, so every file written there, the settings file included,
  // is unlinked by name first.
  rmdir(dir.c_str());
  return 0;
}
