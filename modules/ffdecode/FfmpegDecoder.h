// Decodes the audio of any file FFmpeg reads to signed 16-bit interleaved PCM at the file's own
// rate and channel count. The decoder applies what the container records about encoder delay and
// padding (LAME/Xing headers, Ogg granule positions, MP4 edit lists), so a file yields exactly the
// samples that were encoded. Shared by the modules that decode with FFmpeg.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ffdecode {

class FfmpegDecoder {
 public:
  enum class Result { Data, End, Error };

  FfmpegDecoder();
  ~FfmpegDecoder();
  FfmpegDecoder(const FfmpegDecoder&) = delete;
  FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

  // False (with a reason in LastError) when the file has no decodable audio stream.
  bool Open(const std::string& path);
  void Close();

  int SampleRate() const;
  int Channels() const;
  int64_t DurationMs() const;  // 0 when unknown
  int BitRate() const;         // bit/s, 0 when unknown
  bool Seekable() const;
  // The container's and the audio stream's tags (keys as FFmpeg names them, lower case).
  const std::map<std::string, std::string>& Tags() const;
  const std::string& LastError() const;

  // Replaces `pcm` with the next decoded block. Packets that do not decode are skipped, as
  // players do; Error means the file could not be read on.
  Result Next(std::vector<uint8_t>& pcm);
  // Milliseconds of audio delivered since the start (or since the last seek's target).
  int64_t PositionMs() const;
  bool SeekMs(int64_t ms);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// True when FFmpeg finds an audio stream in the file (used to probe names without a known extension).
bool HasAudioStream(const std::string& path);

}  // namespace ffdecode
