// Pieces shared by the Blade-interface modules.
#pragma once
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "BladeEnc.h"

namespace blade {

// The module's own version, reported as the interface DLL's version.
inline constexpr int kModuleMajor = 1;
inline constexpr int kModuleMinor = 0;

enum class MpegVersion { None, Mpeg1, Mpeg2, Mpeg25 };

// Maps a standard sample rate to its MPEG version, e.g. 22050 to Mpeg2; any other rate gives None.
inline MpegVersion VersionOfRate(unsigned rate) {
  switch (rate) {
    case 32000: case 44100: case 48000: return MpegVersion::Mpeg1;
    case 16000: case 22050: case 24000: return MpegVersion::Mpeg2;
    case 8000: case 11025: case 12000: return MpegVersion::Mpeg25;
    default: return MpegVersion::None;
  }
}

// A linear search of a short literal list.
inline bool Contains(std::initializer_list<unsigned> list, unsigned value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Zeroes the whole struct first, so fields not set here stay empty; engine numbers are truncated
// to a byte.
inline void FillVersion(BE_VERSION* v, int engineMajor, int engineMinor, int alpha, int beta) {
  memset(v, 0, sizeof *v);
  v->byDLLMajorVersion = kModuleMajor;
  v->byDLLMinorVersion = kModuleMinor;
  v->byMajorVersion = uint8_t(engineMajor);
  v->byMinorVersion = uint8_t(engineMinor);
  v->byAlphaLevel = uint8_t(alpha);
  v->byBetaLevel = uint8_t(beta);
}

}  // namespace blade
