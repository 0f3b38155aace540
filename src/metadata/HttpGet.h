// One HTTP(S) GET with the settings every web service of the program shares: the proxy (and its
// credentials, sent only to the proxy), the time-out applied to the connection, to every silence
// and (plus one second) to the whole exchange, a size cap on the reply, and cancellation.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "core/Trace.h"

struct HttpRequest {
  std::string url;
  std::string accept;                          // the Accept header, when not empty
  size_t maxBytes = 4 * 1024 * 1024;           // a longer reply is an error
  const std::atomic<bool>* cancel = nullptr;   // set to end the transfer early
  // When the caller's whole operation must end (several requests in a row share one); by default
  // the request alone gets the configured time-out plus one second.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  TraceModule trace = TraceModule::MusicBrainz;  // the module whose trace flags log the exchange
  bool followRedirects = false;                  // to other http(s) addresses, at most 5 times
};

struct HttpReply {
  long status = 0;     // the HTTP status; 0 when no complete reply came
  std::string body;
  std::string error;   // why no reply came (empty when `status` is set)
};

HttpReply HttpGet(const HttpRequest& request);
