/*
 * Opens both files with SndFileReader and stops early when either fails to open or when the
 * channel count or sample rate differ. Otherwise it reads both files in blocks of 16384 frames as
 * int samples, up to the shorter length. It counts the frames in which any channel differs and
 * records the first differing sample. CompareResultText turns the result into the dialog's lines,
 * and FramePositionText formats the frame position.
 */
#include "models/CompareFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/Language.h"
#include "streams/SndFileReader.h"

namespace {

}  // namespace

CompareResult CompareAudioFiles(const std::string& fileA, const std::string& fileB,
                                const std::function<void(int)>& progress, const std::atomic<bool>* cancel) {
  CompareResult r;
  SndFileReader a(fileA), b(fileB);
  if (!a.file || !b.file) {
    // Names the file that failed to open; when both fail, fileA is named.
    r.detail = a.file ? fileB : fileA;
    return r;
  }
  r.framesA = a.info.frames;
  r.framesB = b.info.frames;
  r.sampleRate = a.info.samplerate;
  if (a.info.channels != b.info.channels || a.info.samplerate != b.info.samplerate) {
    r.outcome = CompareResult::FormatDiffers;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d Hz, %d channel(s) against %d Hz, %d channel(s)", a.info.samplerate,
                  a.info.channels, b.info.samplerate, b.info.channels);
    r.detail = buf;
    return r;
  }
  const int channels = a.info.channels;
  // Only the common length is compared. The tail of a longer file makes the outcome Different
  // through framesA != framesB.
  const int64_t total = std::min(r.framesA, r.framesB);
  constexpr sf_count_t kBlock = 16384;
  std::vector<int> bufA(size_t(kBlock * channels)), bufB(size_t(kBlock * channels));
  int lastPercent = -1;
  while (r.framesCompared < total) {
    if (cancel && *cancel) {
      r.outcome = CompareResult::Cancelled;
      return r;
    }
    const sf_count_t want = std::min<sf_count_t>(kBlock, total - r.framesCompared);
    const sf_count_t gotA = sf_readf_int(a.file, bufA.data(), want);
    const sf_count_t gotB = sf_readf_int(b.file, bufB.data(), want);
    // When one read returns fewer frames, only those frames are compared. A read of zero frames
    // ends the loop.
    const sf_count_t got = std::min(gotA, gotB);
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      bool differs = false;
      for (int c = 0; c < channels; ++c) {
        const int va = bufA[size_t(f * channels + c)], vb = bufB[size_t(f * channels + c)];
        if (va == vb) continue;
        // The !differs test keeps the first differing channel of a frame, and firstDifference < 0
        // keeps the first frame.
        if (!differs && r.firstDifference < 0) {
          r.firstDifference = r.framesCompared + f;
          r.channel = c + 1;
          // sf_readf_int scales samples to the full int range, so a shift by 16 gives the 16-bit
          // value: 0x12340000 becomes 0x1234.
          r.valueA = va >> 16;
          r.valueB = vb >> 16;
        }
        differs = true;
      }
      if (differs) ++r.differingFrames;
    }
    r.framesCompared += got;
    // After a short read, framesCompared stays below total, so sameLength is false and the outcome
    // is Different.
    if (got < want) break;
    // Progress is reported only when the whole percent changes. The check on total avoids a
    // division by zero.
    const int percent = total ? int(r.framesCompared * 100 / total) : 100;
    if (progress && percent != lastPercent) progress(lastPercent = percent);
  }
  const bool sameLength = r.framesA == r.framesB && r.framesCompared == total;
  r.outcome = r.differingFrames == 0 && sameLength ? CompareResult::Identical : CompareResult::Different;
  if (progress) progress(100);
  return r;
}

std::string FramePositionText(int64_t frame, int sampleRate) {
  if (sampleRate <= 0) return "0:00.000";
  // At 44100 Hz, frame 132300 gives 3000 ms, shown as "0:03.000".
  const int64_t ms = frame * 1000 / sampleRate;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld:%02lld.%03lld", (long long)(ms / 60000), (long long)(ms / 1000 % 60),
                (long long)(ms % 1000));
  return buf;
}

std::string CompareResultText(const CompareResult& r) {
  switch (r.outcome) {
    case CompareResult::OpenFailed: return FormatString(3167, r.detail.c_str());
    case CompareResult::Cancelled: return GetString(3188);
    case CompareResult::FormatDiffers: return FormatString(3170, r.detail.c_str());
    case CompareResult::Identical: return FormatString(3169, (long long)r.framesCompared);
    case CompareResult::Different: break;
  }
  std::string text;
  // firstDifference stays -1 when only the lengths differ; then only the length line is written.
  if (r.firstDifference >= 0) {
    text += FormatString(3171, (long long)r.firstDifference,
                         FramePositionText(r.firstDifference, r.sampleRate).c_str(), r.channel, r.valueA, r.valueB);
    text += "\n" + FormatString(3172, (long long)r.differingFrames, (long long)r.framesCompared);
  }
  if (r.framesA != r.framesB) {
    if (!text.empty()) text += "\n";
    text += FormatString(3173, (long long)r.framesA, (long long)r.framesB);
  }
  return text;
}
