// ReplayGain 2.0: the loudness of a track after EBU R128 (libebur128), measured chunk by chunk as
// the audio passes (the rip's read loop, a conversion's decoding), and the gains and peaks that
// players level tracks and albums with. The reference loudness is -18 LUFS; Opus files carry
// their gains as R128 values against -23 LUFS instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The settings, in [General]: "ReplayGain" (1, the default: measure and tag) and
// "ReplayGainTruePeak" (0, the default: the peak of the samples). Jobs read them when they start.
struct ReplayGainSettings {
  bool enabled = true;
  bool truePeak = false;
  static ReplayGainSettings Load();
  void Save() const;
};

// One track's measurement.
class CTrackLoudness {
 public:
  // `truePeak` measures the peak between the samples too (4x oversampled), else the peak of the
  // samples.
  explicit CTrackLoudness(bool truePeak = false);
  ~CTrackLoudness();
  CTrackLoudness(CTrackLoudness&&) noexcept;
  CTrackLoudness& operator=(CTrackLoudness&&) noexcept;

  // Starts a measurement of interleaved 16-bit audio. False when the format is refused.
  bool Begin(int rate, int channels);
  // One chunk of `frames` interleaved frames.
  void Add(const int16_t* samples, size_t frames);
  bool Started() const { return m_meter != nullptr; }
  // Integrated loudness in LUFS (-70 or below for silence); false when nothing was measured.
  bool Loudness(double& lufs) const;
  // The peak, 1.0 being full scale.
  double Peak() const;

 private:
  friend bool AlbumLoudness(const std::vector<const CTrackLoudness*>& tracks, double& gain, double& peak);
  struct Meter;  // the library's state
  Meter* m_meter = nullptr;
  bool m_truePeak = false;
};

// Gain and peak of a track and of its album, as written into the tags.
struct LoudnessTags {
  bool haveTrack = false;
  double trackGain = 0, trackPeak = 0;  // dB to the reference, linear peak
  bool haveAlbum = false;
  double albumGain = 0, albumPeak = 0;
};

inline constexpr double kReplayGainReference = -18.0;  // LUFS
inline constexpr double kR128Reference = -23.0;        // LUFS

// The track's gain and peak from its measurement; `factor` is the level factor the output was
// scaled by (normalization), which the gain and the peak follow.
bool TrackLoudnessTags(const CTrackLoudness& track, double factor, LoudnessTags& tags);
// The album's gain and peak over its tracks (their measurements and the factors their outputs
// were scaled by), set into every one of `tags`.
bool AlbumLoudness(const std::vector<const CTrackLoudness*>& tracks, double& gain, double& peak);

// "ReplayGain track -6.53 dB (peak 0.988831), album -7.01 dB (peak 1.000000)"; empty without values.
std::string LoudnessText(const LoudnessTags& tags);
// "-6.53 dB", and a peak with six decimals.
std::string GainText(double gain);
std::string PeakText(double peak);
// An R128 gain: dB x 256, rounded, within a 16-bit value.
int R128Gain(double gain);

// Writes the loudness tags into the finished file in the form its format carries them:
// REPLAYGAIN_* as Vorbis comments (Ogg Vorbis, FLAC), ID3v2.3 TXXX frames (MPEG), APE items
// (Monkey's Audio, Musepack, WavPack), MP4 freeform items; R128_TRACK_GAIN / R128_ALBUM_GAIN for
// Opus. Formats without a tag for them are left as they are. False with the reason.
bool WriteLoudnessTags(const std::string& file, const LoudnessTags& tags, std::string* error);
// The same for a file already under its final name: the tags go into a copy beside it, which then
// replaces the file in one rename, so the file is never seen half written.
bool RetagLoudnessInPlace(const std::string& file, const LoudnessTags& tags, std::string* error);
