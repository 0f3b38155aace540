/*
 * Each test gets its own configuration, a user interface that records messages, and a module
 * search path that looks in its home first; teardown undoes all three. Settings go into an
 * encoder's INI section before that encoder is created. Generated audio then passes through
 * EncodeAll into a file, which libsndfile or the ffprobe/ffmpeg programs read back. The result is
 * compared either exactly or through SnrDb's delay-aligned measurement.
 */
#include "encoders/EncoderTestSupport.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

namespace plym::test {

// m_config is built in the initializer list, so it exists before it is installed as the global
// configuration instance.
EncoderTest::EncoderTest() : m_config(std::make_unique<CConfig>()) {
  SetConfigInstance(m_config.get());
  // The interface being replaced is kept so the destructor can put it back.
  m_previousUi = SetUserInterface(m_ui);
  // Doubles a test copies into its home under a module's name are found before the build's modules.
  plym::SetResourceDirs({m_home.path(), BinDir()});
}

// Teardown runs in the reverse order of setup; the global configuration pointer is cleared before
// the members, including m_config, are destroyed.
EncoderTest::~EncoderTest() {
  plym::SetResourceDirs({});
  SetUserInterface(m_previousUi);
  SetConfigInstance(nullptr);
}

// Settings stored by earlier Set calls are lost; the message log and the interface stay as they
// are.
void EncoderTest::ResetSettings() {
  m_config = std::make_unique<CConfig>();
  SetConfigInstance(m_config.get());
}

namespace {
// The section number is zero-padded to two digits, and -1 maps to 10; for example, id 3 gives
// "EncoderSetting_03" and -1 gives "EncoderSetting_10".
std::string SectionOf(int encoderId) {
  char section[32];
  snprintf(section, sizeof section, "EncoderSetting_%02d", encoderId == -1 ? 10 : encoderId);
  return section;
}
}  // namespace

void EncoderTest::Set(int encoderId, const std::string& key, int value) {
  Config().Ini().SetValue(SectionOf(encoderId), key, value);
}

void EncoderTest::Set(int encoderId, const std::string& key, const std::string& value) {
  Config().Ini().SetValue(SectionOf(encoderId), key, value);
}

void WriteWav(const std::string& path, const Samples& samples, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f) << path << ": " << sf_strerror(nullptr);
  // The count is in individual samples across all channels, not in frames.
  sf_write_short(f, samples.data(), sf_count_t(samples.size()));
  sf_close(f);
}

Samples Sine(int frames, int channels, int rate, double hz, double amplitude) {
  Samples s(size_t(frames) * channels);
  // Channel 0 uses `hz` and every other channel uses 1.5 × `hz`; with amplitude 0.5, the peak is
  // lround(16383.5) = 16384.
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[size_t(i) * channels + c] =
          int16_t(std::lround(32767 * amplitude * std::sin(2 * M_PI * hz * (c ? 1.5 : 1.0) * i / rate)));
  return s;
}

Samples Noise(int frames, int channels, unsigned seed) {
  // A fixed seed makes the same samples on every run; the different seeds in some tests keep
  // stereo and mono inputs unrelated.
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  Samples s(size_t(frames) * channels);
  for (auto& v : s) v = int16_t(dist(gen));
  return s;
}

int EncodeAll(CEncoder& encoder, const std::string& name, int rate, int channels, const Samples& samples,
              CEncoderTask* task) {
  // If InitEncoder fails, nothing has been opened, so the function returns without calling
  // DeInitEncoder.
  if (int status = encoder.InitEncoder(task)) return status;
  if (int status = encoder.OpenStream(name, rate, channels)) {
    encoder.DeInitEncoder();
    return status;
  }
  // The chunk size is in samples and is read after OpenStream, because the tests see it change
  // with the open's channel count and mode.
  const size_t chunk = encoder.m_dwInBufferSize;
  // A chunk size of zero would never advance `pos`, so it is reported as -1 instead of looping.
  if (chunk == 0) return -1;
  Samples scratch(chunk);
  int result = MIVU_OK;
  for (size_t pos = 0; pos < samples.size() && result == MIVU_OK; pos += chunk) {
    // The last chunk may be shorter; for example, 10 samples with a chunk of 4 give 4, 4 and 2.
    size_t n = std::min(chunk, samples.size() - pos);
    std::copy_n(samples.begin() + long(pos), n, scratch.begin());
    result = encoder.EncodeChunk(scratch.data(), uint32_t(n));
  }
  int closed = encoder.CloseStream();
  int deinit = encoder.DeInitEncoder();
  // CloseStream and DeInitEncoder always run; the first non-zero status among encode, close and
  // deinit is returned.
  return result ? result : closed ? closed : deinit;
}

Decoded ReadSndfile(const std::string& path) {
  Decoded d;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  // When the file cannot be opened, a test failure is recorded and the result is empty, with rate
  // and channels at 0.
  if (!f) {
    ADD_FAILURE() << "libsndfile cannot read " << path << ": " << sf_strerror(nullptr);
    return d;
  }
  d.rate = info.samplerate;
  d.channels = info.channels;
  d.format = info.format;
  d.samples.resize(size_t(info.frames) * info.channels);
  sf_read_short(f, d.samples.data(), sf_count_t(d.samples.size()));
  sf_close(f);
  return d;
}

Probe ProbeFfprobe(const std::string& path) {
  Probe p;
  // With default=nw=1, ffprobe prints plain key=value lines without section wrappers, and tags
  // appear as "TAG:name".
  RunResult r = RunProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                            "stream=codec_name,sample_rate,channels:format=duration:format_tags:stream_tags",
                            "-of", "default=nw=1", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_name") p.codec = value;
    else if (key == "sample_rate") p.rate = std::atoi(value.c_str());
    else if (key == "channels") p.channels = std::atoi(value.c_str());
    else if (key == "duration") p.duration = std::atof(value.c_str());
    else if (key.rfind("TAG:", 0) == 0) {
      std::string tag = key.substr(4);
      // Keys are upper-cased so tests can look up "TITLE" in any container; a later line with the
      // same tag overwrites an earlier one.
      std::transform(tag.begin(), tag.end(), tag.begin(), ::toupper);
      p.tags[tag] = value;
    }
  }
  return p;
}

// Rate and channels come from ffprobe; the samples come from ffmpeg without resampling, so both
// describe the stream's own format.
Decoded DecodeFfmpeg(const std::string& path) {
  Decoded d;
  Probe p = ProbeFfprobe(path);
  d.rate = p.rate;
  d.channels = p.channels;
  RunResult r = RunProgram({"ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", "-"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  d.samples.resize(r.out.size() / 2);
  memcpy(d.samples.data(), r.out.data(), d.samples.size() * 2);
  return d;
}

double SnrDb(const Samples& ref, const Samples& dec, int channels, int channel, int maxLag) {
  const long refFrames = long(ref.size()) / channels, decFrames = long(dec.size()) / channels;
  // Only the middle half is measured; for example, 88200 frames give frames 22050 to 66150.
  const long begin = refFrames / 4, end = refFrames * 3 / 4;
  auto at = [&](const Samples& s, long frame) { return double(s[size_t(frame * channels + channel)]); };
  auto error = [&](int lag, long from, long to) {
    double e = 0;
    for (long i = from; i < to; ++i) e += (at(ref, i) - at(dec, i + lag)) * (at(ref, i) - at(dec, i + lag));
    return e;
  };
  // The delay from a short window, then the ratio over the whole middle half.
  int bestLag = 0;
  double bestError = -1;
  // Lags from 0 to maxLag are tried on a window of at most 2048 frames; the search stops once the
  // decoded signal is too short to cover end + lag.
  for (int lag = 0; lag <= maxLag && end + lag <= decFrames; ++lag) {
    double e = error(lag, begin, std::min(end, begin + 2048));
    // Only a strictly smaller error replaces the best, so on a tie the smallest lag wins.
    if (bestError < 0 || e < bestError) bestError = e, bestLag = lag;
  }
  // If no lag fits, for example because the decoded signal is shorter than the middle half, this
  // returns -1e9, which fails any "greater than" threshold.
  if (bestError < 0) return -1e9;
  double signal = 0;
  for (long i = begin; i < end; ++i) signal += at(ref, i) * at(ref, i);
  // The error is floored at 1e-9, so an exact match gives a large finite ratio instead of dividing
  // by zero.
  return 10 * std::log10(signal / std::max(error(bestLag, begin, end), 1e-9));
}

Samples Downmix(const Samples& stereo) {
  Samples mono(stereo.size() / 2);
  // Each half is truncated toward zero before the sum; for example, L = 3 and R = 3 give 1 + 1 =
  // 2, not 3.
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = int16_t(stereo[2 * i + 1] / 2 + stereo[2 * i] / 2);
  return mono;
}

}  // namespace plym::test
