#include "encoders/FfmpegLibrary.h"

#include <cstdarg>
#include <string>

#include "core/ProgramModule.h"
#include "core/Trace.h"

namespace {

const PlymFfmpegCodecs* g_logApi = nullptr;

// FFmpeg writes its diagnostics ("[aac @ 0x...] Qavg: nan") to the terminal unless told otherwise;
// they go to the trace log under "Encode" instead (dropped while its TRACE0 flag is off).
void FfmpegLogLine(void* context, int level, const char* format, va_list args) {
  if (level > AV_LOG_VERBOSE || !(g_traceFlags[static_cast<int>(TraceModule::Encode)] & kTrace0)) return;
  char line[1024];
  int prefix = 1;  // FFmpeg's own state of the line prefix
  g_logApi->av_log_format_line(context, level, format, args, line, sizeof line, &prefix);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) PLYM_TRACE0(TraceModule::Encode, "FFmpeg: %s", text.c_str());
}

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
  static const Loaded loaded = [] {
    Loaded l;
    std::string reason;
    auto entry = reinterpret_cast<PlymFfmpegCodecsFunc>(
        plym::LoadProgramModule("FfmpegCodecs.so", kFfmpegCodecsEntry, reason));
    const PlymFfmpegCodecs* api = entry ? entry() : nullptr;
    if (entry && !api) reason = "FfmpegCodecs.so handed out no functions";
    if (api) reason = Mismatch(*api);
    if (reason.empty()) {
      l.api = api;
      g_logApi = api;
      api->av_log_set_callback(FfmpegLogLine);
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
