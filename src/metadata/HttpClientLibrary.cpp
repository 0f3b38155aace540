/*
 * Loads the libcurl module on the first call of HttpClient or HttpClientError and keeps either its
 * function table or the reason it is unusable for the life of the process.
 */
#include "metadata/HttpClientLibrary.h"

#include "core/ProgramModule.h"
#include "core/Trace.h"

namespace {

struct Loaded {
  const PlymHttpClient* api = nullptr;
  std::string error;
};

const Loaded& Load() {
  // A function-local static is initialised once, even under concurrent first calls, so the load,
  // the checks and curl_global_init each run once.
  static const Loaded loaded = [] {
    Loaded l;
    std::string reason;
    auto entry =
        reinterpret_cast<PlymHttpClientFunc>(plym::LoadProgramModule("HttpClient.so", kHttpClientEntry, reason));
    const PlymHttpClient* api = entry ? entry() : nullptr;
    if (entry && !api) reason = "HttpClient.so handed out no functions";
    // A table of another size, or one built against another libcurl header version, is refused.
    if (api && (api->size != sizeof(PlymHttpClient) || api->headerVersion != LIBCURL_VERSION_NUM))
      reason = "the module was built for another libcurl version";
    if (reason.empty()) {
      l.api = api;
      // Once, before any transfer, as libcurl asks.
      api->curl_global_init(CURL_GLOBAL_DEFAULT);
    } else {
      l.error = "HTTP client not available: " + reason;
      PLYM_TRACE0(TraceModule::MusicBrainz, "%s\n", l.error.c_str());
    }
    return l;
  }();
  return loaded;
}

}  // namespace

const PlymHttpClient* HttpClient() { return Load().api; }
const std::string& HttpClientError() { return Load().error; }
