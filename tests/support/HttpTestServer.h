// An HTTP server on 127.0.0.1 that answers every request with the reply the test set last (or the
// one set for the start of its path), and keeps the request lines it got.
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
  // The reply to requests whose path starts with `prefix` (the longest prefix set wins).
  void ServePath(const std::string& prefix, const std::string& status, const std::string& body);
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
  std::map<std::string, std::pair<std::string, std::string>> m_byPath;  // prefix -> status, body
  LoopbackServer m_server;  // last: it stops before the members its handler uses
};

}  // namespace plym::test
