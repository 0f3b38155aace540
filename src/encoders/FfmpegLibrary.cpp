/*
 * Loads the FFmpeg module once, checks that its function table matches this build, and hands out
 * either the table or the reason it is missing.
 */
#include "encoders/FfmpegLibrary.h"

#include <string>

#include "core/FfmpegLogs.h"
#include "core/ProgramModule.h"
#include "core/Trace.h"

namespace {

struct Loaded {
  const PlymFfmpegCodecs* api = nullptr;
  std::string error;
};

// The table is only usable when the module saw the same FFmpeg headers as this program: the
// structures the program reads directly (codec contexts, frames, packets) must match.
std::string Mismatch(const PlymFfmpegCodecs& api) {
  if (api.size != sizeof(PlymFfmpegCodecs)) return "the module's function table has another size";
  if (api.avcodecVersion != LIBAVCODEC_VERSION_INT || api.avformatVersion != LIBAVFORMAT_VERSION_INT ||
      api.avutilVersion != LIBAVUTIL_VERSION_INT || api.swresampleVersion != LIBSWRESAMPLE_VERSION_INT)
    return "the module was built for another FFmpeg version";
  return {};
}

const Loaded& Load() {
  // A function-local static is initialized only once, even when several threads call; a failure is
  // kept and never retried.
  static const Loaded loaded = [] {
    Loaded l;
    std::string reason;
    auto entry = reinterpret_cast<PlymFfmpegCodecsFunc>(
        plym::LoadProgramModule("FfmpegCodecs.so", kFfmpegCodecsEntry, reason));
    const PlymFfmpegCodecs* api = entry ? entry() : nullptr;
    if (entry && !api) reason = "FfmpegCodecs.so handed out no functions";
    // When there is a table, the reason becomes whatever Mismatch finds, which is empty when the
    // table fits.
    if (api) reason = Mismatch(*api);
    if (reason.empty()) {
      l.api = api;
      // Logs are rerouted only once the library is known to work.
      plym::RouteFfmpegLogsOnceLoaded();
    } else {
      l.error = "FFmpeg codecs not available: " + reason;
      PLYM_TRACE0(TraceModule::Encode, "%s\n", l.error.c_str());
    }
    return l;
  }();
  return loaded;
}

}  // namespace

const PlymFfmpegCodecs* FfmpegCodecs() { return Load().api; }
const std::string& FfmpegCodecsError() { return Load().error; }
