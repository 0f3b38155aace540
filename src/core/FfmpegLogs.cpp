#include "core/FfmpegLogs.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "core/Trace.h"

namespace plym {
namespace {

// FFmpeg's own signatures (libavutil/log.h), reached through the loaded library.
using LogCallback = void (*)(void*, int, const char*, va_list);
using SetCallback = void (*)(LogCallback);
using FormatLine = void (*)(void*, int, const char*, va_list, char*, int, int*);
constexpr int kLogVerbose = 40;  // AV_LOG_VERBOSE

std::atomic<FormatLine> g_formatLine{nullptr};

void FfmpegLogLine(void* context, int level, const char* format, va_list args) {
  if (level > kLogVerbose || !(g_traceFlags[static_cast<int>(TraceModule::Encode)] & kTrace0)) return;
  char line[1024];
  int prefix = 1;  // FFmpeg's own state of the line prefix
  g_formatLine.load()(context, level, format, args, line, sizeof line, &prefix);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) PLYM_TRACE0(TraceModule::Encode, "FFmpeg: %s", text.c_str());
}

// The path of libavutil when a module brought it into the process.
std::string LoadedAvutil() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name;
        const char* base = name ? std::strrchr(name, '/') : nullptr;
        if (base && std::strncmp(base + 1, "libavutil.so", 12) == 0) {
          *static_cast<std::string*>(data) = name;
          return 1;
        }
        return 0;
      },
      &found);
  return found;
}

}  // namespace

void RouteFfmpegLogsOnceLoaded() {
  static std::mutex lock;
  std::lock_guard guard(lock);
  if (g_formatLine.load()) return;
  const std::string path = LoadedAvutil();
  if (path.empty()) return;
  void* avutil = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!avutil) return;
  auto set = reinterpret_cast<SetCallback>(dlsym(avutil, "av_log_set_callback"));
  auto format = reinterpret_cast<FormatLine>(dlsym(avutil, "av_log_format_line"));
  if (set && format) {
    g_formatLine = format;
    set(FfmpegLogLine);
  }
  dlclose(avutil);  // only drops the reference taken here: the module keeps the library loaded
}

}  // namespace plym
