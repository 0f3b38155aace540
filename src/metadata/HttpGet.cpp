/*
 * Performs one blocking GET through the loaded libcurl table. It builds the transfer options from
 * HttpRequest and the shared settings, streams the body through Collect under the size cap and
 * lets Progress abort on cancellation. libcurl's outcome then becomes either an HTTP status with
 * its body or an error text, never a partial body.
 */
#include "metadata/HttpGet.h"

#include <algorithm>

#include "core/Config.h"
#include "core/Trace.h"
#include "metadata/HttpClientLibrary.h"
#include "metadata/cddb.h"

namespace {

// Shared with both callbacks through their user pointers; lives on HttpGet's stack for the whole
// transfer.
struct Transfer {
  std::string* body;
  size_t maxBytes;
  bool tooLarge = false;
  const std::atomic<bool>* cancel;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Returning fewer bytes than offered makes libcurl stop with a write error; `tooLarge` records
  // why, since the error code alone does not say.
  if (t->body->size() + size * count > t->maxBytes) {
    t->tooLarge = true;
    return 0;  // ends the transfer
  }
  t->body->append(data, size * count);
  return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
  return t->cancel && t->cancel->load() ? 1 : 0;
}

std::string UserAgent() {
  return "PlymAudioCDRipper/" + Config().GetDottedVersion() + " ( " + kProgramContact + " )";
}

}  // namespace

HttpReply HttpGet(const HttpRequest& request) {
  HttpReply reply;
  const PlymHttpClient* http = HttpClient();
  if (!http) {
    reply.error = HttpClientError();
    return reply;
  }
  CURL* curl = http->curl_easy_init();
  if (!curl) {
    reply.error = "cannot start an HTTP transfer";
    return reply;
  }
  const CConfig& c = Config();
  using namespace std::chrono;
  // The setting is raised to at least 1 s, and the whole exchange gets one second more: 10 s gives
  // 11000 ms. That limit is lowered to whatever remains before the deadline.
  const long timeout = std::max(c.CDBBTimeOut, 1);
  long wholeMs = (timeout + 1) * 1000;
  if (request.deadline != steady_clock::time_point::max())
    wholeMs = std::min(wholeMs, long(duration_cast<milliseconds>(request.deadline - steady_clock::now()).count()));
  // A deadline already passed fails before connecting, with the time-out's text.
  if (wholeMs <= 0) {
    http->curl_easy_cleanup(curl);
    reply.error = "no complete reply within " + std::to_string(timeout + 1) + " s";
    return reply;
  }
  const std::string agent = UserAgent();
  Transfer transfer{&reply.body, request.maxBytes, false, request.cancel};
  curl_slist* headers = nullptr;
  if (!request.accept.empty()) headers = http->curl_slist_append(headers, ("Accept: " + request.accept).c_str());
  http->curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  http->curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  if (request.followRedirects) {
    http->curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    http->curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    http->curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  http->curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  if (headers) http->curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  http->curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  http->curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  http->curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  http->curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  http->curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // Keeps libcurl from using signals for its time-outs, which matters when this runs on worker
  // threads.
  http->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  http->curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
  http->curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, wholeMs);  // the whole exchange
  // Less than 1 byte/s for `timeout` seconds ends the transfer; this is the time-out for each
  // silence.
  http->curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  http->curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
  if (c.CDBBUseProxy) {
    http->curl_easy_setopt(curl, CURLOPT_PROXY, c.CDDDProxyAddress.c_str());
    http->curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(c.CDBBProxyPort));
    if (c.CDBBUseAuthentication && !c.ProxyUserName.empty()) {
      http->curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, c.ProxyUserName.c_str());
      http->curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, c.GetProxyPassword().c_str());
    }
  }
  CURLcode rc = http->curl_easy_perform(curl);
  // Error statuses such as 404 still arrive as CURLE_OK, with their body, because no fail-on-error
  // option is set.
  if (rc == CURLE_OK) {
    http->curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else if (transfer.tooLarge) {
    reply.error = "the reply is larger than " + std::to_string(request.maxBytes / 1024) + " KB";
  } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
    reply.error = "cancelled";
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    reply.error = "no complete reply within " + std::to_string(timeout + 1) + " s";
  } else {
    reply.error = http->curl_easy_strerror(rc);
  }
  // A failed transfer may have collected part of a body; dropping it keeps a body only alongside a
  // status.
  if (reply.status == 0) reply.body.clear();
  PLYM_TRACE0(request.trace, "GET %s: %s, status %ld\n", request.url.c_str(), http->curl_easy_strerror(rc),
              reply.status);
  http->curl_slist_free_all(headers);
  http->curl_easy_cleanup(curl);
  return reply;
}
