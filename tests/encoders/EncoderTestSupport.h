// Shared pieces of the encoder tests: a private program directory and settings, generated audio,
// driving an encoder in the required calling order, and reading outputs back with independent
// decoders (libsndfile, ffprobe/ffmpeg).
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Config.h"
#include "core/UserInterface.h"
#include "encoders/Encode.h"
#include "support/TestSupport.h"

namespace plym::test {

using Samples = std::vector<int16_t>;

// Keeps the messages the services show; answers questions with No.
class RecordingUI : public NonInteractiveUserInterface {
 public:
  void ShowMessage(const std::string& text, MessageKind) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// Each test gets its own program directory, settings, output folder and message log. Modules are
// looked for in the program directory first (a test's doubles), then in the build's bin folder.
class EncoderTest : public ::testing::Test {
 protected:
  EncoderTest();
  ~EncoderTest() override;
  std::string Out(const std::string& name) const { return m_out / name; }
  // Starts again from empty settings.
  void ResetSettings();
  // Stores a setting of an encoder's section before the encoder is created.
  void Set(int encoderId, const std::string& key, int value);
  void Set(int encoderId, const std::string& key, const std::string& value);
  const std::vector<std::string>& Messages() const { return m_ui->messages; }

  ScopedAppHome m_home;
  std::unique_ptr<CConfig> m_config;
  ScopedTempDir m_out;
  std::shared_ptr<RecordingUI> m_ui = std::make_shared<RecordingUI>();
  std::shared_ptr<IUserInterface> m_previousUi;
};

// Writes 16-bit PCM WAV.
void WriteWav(const std::string& path, const Samples& samples, int rate, int channels);

// Interleaved sine: left at `hz`, right (if any) at 1.5 x `hz`.
Samples Sine(int frames, int channels, int rate, double hz, double amplitude = 0.5);
// Full-range pseudo-random samples: any lossless path must keep them exactly.
Samples Noise(int frames, int channels, unsigned seed = 1);

// Runs the calling order (InitEncoder, OpenStream, EncodeChunk in chunks of m_dwInBufferSize,
// CloseStream, DeInitEncoder); returns the first non-zero status.
int EncodeAll(CEncoder& encoder, const std::string& nameWithoutExtension, int rate, int channels,
              const Samples& samples, CEncoderTask* task = nullptr);

struct Decoded {
  int rate = 0;
  int channels = 0;
  int format = 0;  // libsndfile format word (ReadSndfile only)
  Samples samples;
};
Decoded ReadSndfile(const std::string& path);
// Decodes any format ffmpeg reads to 16-bit PCM at the stream's own rate and channels.
Decoded DecodeFfmpeg(const std::string& path);

struct Probe {
  std::string codec;
  int rate = 0;
  int channels = 0;
  double duration = 0;
  std::map<std::string, std::string> tags;  // keys upper-cased
};
Probe ProbeFfprobe(const std::string& path);

// Signal-to-noise ratio of channel `channel` of `decoded` against `reference` (same channel count),
// after finding the decoder's delay (up to `maxLag` frames). Compares the middle of the signal.
double SnrDb(const Samples& reference, const Samples& decoded, int channels, int channel = 0,
             int maxLag = 4000);

// Mono downmix of interleaved stereo: each half rounded toward zero before the sum.
Samples Downmix(const Samples& stereo);

}  // namespace plym::test
