// FFmpeg's encoders, muxers and resampler, reached through FfmpegCodecs.so, which is loaded the
// first time a feature asks (see core/ProgramModule.h for why the executables do not link them).
#pragma once
#include <string>

#include "FfmpegCodecs.h"

// The FFmpeg functions, or nullptr when the module cannot be loaded.
const PlymFfmpegCodecs* FfmpegCodecs();
// Why FfmpegCodecs() is nullptr ("FFmpeg codecs not available: <reason>"); "" when it is not.
const std::string& FfmpegCodecsError();
