// "Compare two files": a sample-exact comparison of two audio files (anything libsndfile reads:
// WAV, AIFF, FLAC, Ogg Vorbis, ...), decoded to integer samples, with the first differing position.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct CompareResult {
  enum Outcome { Identical, Different, FormatDiffers, OpenFailed, Cancelled } outcome = OpenFailed;
  int64_t framesA = 0, framesB = 0;  // lengths in frames
  int64_t framesCompared = 0;
  int64_t firstDifference = -1;      // frame of the first differing sample
  int channel = 0;                   // its channel (1-based)
  int valueA = 0, valueB = 0;        // the two samples there (16-bit scale)
  int64_t differingFrames = 0;
  int sampleRate = 0;
  std::string detail;                // which file failed to open, or how the formats differ
};

// Compares the files frame by frame. `progress` (percent) is called now and then; `cancel` stops it.
CompareResult CompareAudioFiles(const std::string& fileA, const std::string& fileB,
                                const std::function<void(int)>& progress = {}, const std::atomic<bool>* cancel = nullptr);

// The result as the dialog shows it (several lines).
std::string CompareResultText(const CompareResult& result);
// A frame position as "m:ss.mmm" at the sample rate.
std::string FramePositionText(int64_t frame, int sampleRate);
