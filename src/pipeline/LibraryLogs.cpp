/*
 * Sends TagLib's diagnostics to the trace log: one static listener, alive as long as TagLib may
 * call it, drops trailing newlines and writes each message as one trace line.
 */
#include "pipeline/LibraryLogs.h"

#include <taglib/tdebuglistener.h>

#include <string>

#include "core/Trace.h"

namespace {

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
  static TagLibTrace tagLibTrace;
  TagLib::setDebugListener(&tagLibTrace);
}
