#include "pipeline/LibraryLogs.h"

extern "C" {
#include <libavutil/log.h>
}
#include <taglib/tdebuglistener.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/Trace.h"

namespace {

void FfmpegLogLine(void* context, int level, const char* format, va_list args) {
  if (level > AV_LOG_VERBOSE || !(g_traceFlags[static_cast<int>(TraceModule::Encode)] & kTrace0)) return;
  char line[1024];
  int prefix = 1;  // FFmpeg's own state of the line prefix
  av_log_format_line(context, level, format, args, line, sizeof line, &prefix);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) PLYM_TRACE0(TraceModule::Encode, "FFmpeg: %s", text.c_str());
}

class TagLibTrace : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String& message) override {
    std::string text = message.to8Bit(true);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    PLYM_TRACE0(TraceModule::ID3Tag, "%s", text.c_str());
  }
};

}  // namespace

void RouteLibraryLogsToTrace() {
  av_log_set_callback(FfmpegLogLine);
  static TagLibTrace tagLibTrace;
  TagLib::setDebugListener(&tagLibTrace);
}
