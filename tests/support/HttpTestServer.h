// An HTTP server on 127.0.0.1 that answers every request with the reply the test set last, and
// keeps the request lines it got.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/LoopbackServer.h"

namespace plym::test {

class HttpTestServer {
 public:
  HttpTestServer();
  // The status line's code and text ("200 OK") and the body of the next replies.
  void Serve(const std::string& status, const std::string& body);
  // Requests for `path` (the target before any "?") get this reply instead; `headers` are extra
  // header lines, each ending in CR LF (a "Location: ..." of a redirect).
  void Route(const std::string& path, const std::string& status, const std::string& body,
             const std::string& headers = "");
  std::vector<std::string> Requests();
  // "http://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path = "/") const;

 private:
  std::mutex m_mutex;
  struct Reply {
    std::string status, body, headers;
  };
  std::string m_status = "404 Not Found", m_body;
  std::map<std::string, Reply> m_routes;
  std::vector<std::string> m_requests;
  LoopbackServer m_server;  // last: it stops before the members its handler uses
};

}  // namespace plym::test
