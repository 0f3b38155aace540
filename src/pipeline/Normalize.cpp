/*
 * Normalizes 16-bit WAV audio in two passes. GetMaxWaveValue reads a file and stores its largest
 * sample magnitude in the task. CalculateNormalizationFactor turns that peak into
 * task.m_dNormFactor through NormalizationFactor. NormWav then rescales the file through
 * NormWavFile, sample by sample with ScaleSample. Both passes report progress in signals.percent
 * after each block, and only the rescaling pass checks for an abort.
 */
#include "pipeline/Normalize.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/Config.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "streams/AudioFile.h"

namespace {
// The read calls ask for kBlockSamples * 2, the block's size in bytes, and treat got / 2 as the
// number of values filled.
constexpr long kBlockSamples = 16000;

// Example: a total of 1000 with 250 left gives 100 - 25 = 75; a total of zero reports 100.
int Percent(int64_t remaining, int64_t total) { return total > 0 ? int(100 - remaining * 100 / total) : 100; }
}  // namespace

NormLevels ConfiguredNormLevels() {
  CConfig& c = Config();
  return {c.NormLowLevel, c.NormHighLevel, c.LNormFactor, c.HNormFactor};
}

double NormalizationFactor(int peak, const NormLevels& l) {
  // Example: a peak of 16384 gives p ≈ 50.0. With a low level of 90 and a low factor of 90, the
  // result is 90 / 50.0 × 0.99999 ≈ 1.80. A p between low and high gives 1.
  double p = (double(peak) - 0.99999) * 0.0030517578125;
  if (p < l.low) return l.lowFactor / p * 0.99999;
  if (p > l.high) return l.highFactor / p * 0.99999;
  return 1.0;
}

int CalculateNormalizationFactor(CTrackTask& task) {
  NormLevels l = ConfiguredNormLevels();
  task.m_dNormFactor = NormalizationFactor(task.m_nPeakValue, l);
  PLYM_TRACE0(TraceModule::CopyDlg,
              "CCopyDialog::CalculateNormalizationFactor(), peak value = %d, norm levels(%d,%d), norm factors(%d,%d), "
              "dNormPercentage = %7.4f => normalization factor set to %7.4f\n",
              task.m_nPeakValue, l.low, l.high, l.lowFactor, l.highFactor,
              (double(task.m_nPeakValue) - 0.99999) * 0.0030517578125, task.m_dNormFactor);
  return 0;
}

// An out-of-range product clips to the limit and is traced. In range, the conversion truncates
// toward zero, e.g. 1000 × 1.8005 = 1800.5 becomes 1800.
int16_t ScaleSample(int16_t sample, double factor) {
  double v = double(sample) * factor;
  if (v > 32767.0 || v < -32768.0) {
    PLYM_TRACE0(TraceModule::CopyDlg, "Value out of range :%f\n", v);
    return v > 0 ? int16_t(32767) : int16_t(-32768);
  }
  return int16_t(v);
}

int GetMaxWaveValue(CTrackTask& task, JobSignals& signals) {
  // The peak is reset first, so a file that cannot be opened leaves 0 in the task.
  task.m_nPeakValue = 0;
  signals.percent = 0;
  CAudioFile in;
  if (!in.OpenForRead(task.m_strFile)) return 1;
  int64_t total = in.SamplesLeft();
  std::vector<int16_t> block(kBlockSamples);
  int peak = 0;
  for (long got; (got = in.ReadSamples(block.data(), kBlockSamples * 2)) > 0;) {
    for (long i = 0; i < got / 2; ++i) {
      // The magnitude is taken in int, so -32768 counts as 32768.
      int m = block[size_t(i)] < 0 ? -int(block[size_t(i)]) : block[size_t(i)];
      if (m > peak) peak = m;
    }
    signals.percent = Percent(in.SamplesLeft(), total);
    // Yielding after each block gives other threads a turn during the long read.
    std::this_thread::yield();
  }
  task.m_nPeakValue = peak;
  return 0;
}

int NormWavFile(const std::string& source, const std::string& target, double factor, JobSignals& signals) {
  signals.percent = 0;
  CAudioFile in, out;
  // The output takes the input's sample rate and channel count.
  if (!in.OpenForRead(source) || !out.OpenForWrite(target, in.SampleRate(), in.Channels())) return 1;
  int64_t total = in.SamplesLeft();
  std::vector<int16_t> block(kBlockSamples);
  bool writeFailed = false;
  // Aborting stops between blocks and leaves the partial target to the caller.
  while (!signals.abort) {
    long got = in.ReadSamples(block.data(), kBlockSamples * 2);
    if (got <= 0) break;
    for (long i = 0; i < got / 2; ++i) block[size_t(i)] = ScaleSample(block[size_t(i)], factor);
    if (!out.WriteSamples(block.data(), got)) {
      writeFailed = true;
      break;
    }
    signals.percent = Percent(in.SamplesLeft(), total);
    std::this_thread::yield();
  }
  in.Close();
  // Closing the output is checked, because its last writes and header updates can fail then.
  if (!out.Close()) writeFailed = true;
  return writeFailed ? 1 : 0;
}

int NormWav(const std::string& name, bool replace, double factor, JobSignals& signals) {
  std::string source = name + ".wav", target = name + ".nrm.wav";
  int result = NormWavFile(source, target, factor, signals);
  // A write failure (full disk) must not replace the source with a truncated copy.
  if (signals.abort || result != 0) {
    // An abort may still return 0. Either way the partial target is removed and the source is
    // kept.
    std::remove(target.c_str());
    return result;
  }
  // Without `replace`, both files stay and the result is named .nrm.wav. With it, the source is
  // deleted before the rename, and a failed rename is only shown as information while 0 is still
  // returned.
  if (replace) {
    std::remove(source.c_str());
    if (std::rename(target.c_str(), source.c_str()) != 0)
      plym::UI().ShowMessage(std::strerror(errno), plym::MessageKind::Info);
  }
  return 0;
}
