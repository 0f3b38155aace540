// Normalization: measure a WAV file's peak, turn it into a factor, rescale the file.
#pragma once
#include <cstdint>
#include <string>

#include "pipeline/JobSignals.h"
#include "pipeline/TrackTask.h"

struct NormLevels {
  int low = 90, high = 98, lowFactor = 90, highFactor = 98;  // percent
};
NormLevels ConfiguredNormLevels();

// Factor that brings the peak to the configured level: raised below `low`, lowered above `high`.
double NormalizationFactor(int peak, const NormLevels& levels);
// Sets task.m_dNormFactor from task.m_nPeakValue and the settings. Returns 0.
int CalculateNormalizationFactor(CTrackTask& task);

// A sample scaled by the factor, clipped to 16 bits, truncated toward zero.
int16_t ScaleSample(int16_t sample, double factor);

// Stores the largest sample magnitude of task.m_strFile in task.m_nPeakValue. 0, or 1 when the
// file cannot be opened.
int GetMaxWaveValue(CTrackTask& task, JobSignals& signals);

// Scales the source WAV file by the factor into a new 16-bit WAV file `target` (made, or
// truncated). 0, or 1 when a file cannot be opened or written; on abort it stops early (the caller
// owns the partial target).
int NormWavFile(const std::string& source, const std::string& target, double factor, JobSignals& signals);
// Scales `name`.wav by the factor into `name`.nrm.wav; with `replace` the result takes the
// source's place. 0, or 1 when a file cannot be opened or written. On abort the partial
// normalized file is removed and the source stays.
int NormWav(const std::string& name, bool replace, double factor, JobSignals& signals);
