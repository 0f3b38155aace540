/*
 * Serves one HTTP reply per connection. The handler reads header lines up to the blank one and
 * records the request line. Under m_mutex it picks the reply, while Serve, Route and ServePath
 * change the choices from the test thread.
 */
#include "support/HttpTestServer.h"

#include <tuple>

namespace plym::test {

HttpTestServer::HttpTestServer()
    : m_server([this](LoopbackServer::Connection& c) {
        std::string line, request;
        while (c.ReadLine(line) && line != "\r\n") request += line;
        std::string status, body, headers;
        {
          std::lock_guard lock(m_mutex);
          const std::string first = request.substr(0, request.find("\r\n"));
          m_requests.push_back(first);
          status = m_status;
          body = m_body;
          // "GET /path?query HTTP/1.1": a route for the exact path decides, else the longest prefix set.
          const size_t start = first.find(' ') + 1, end = first.find_first_of(" ?", start);
          const std::string path = start == 0 ? "" : first.substr(start, end - start);
          size_t best = 0;
          // Map keys iterate in order and are unique, so the longest matching prefix is taken
          // last, and an empty prefix matches every path. An exact Route then overrides both and
          // is the only source of extra headers.
          for (const auto& [prefix, reply] : m_byPath)
            if (path.rfind(prefix, 0) == 0 && prefix.size() >= best) {
              best = prefix.size();
              std::tie(status, body) = reply;
            }
          auto route = m_routes.find(path);
          if (route != m_routes.end()) {
            status = route->second.status;
            body = route->second.body;
            headers = route->second.headers;
          }
        }
        // Content-Length and "Connection: close" are sent with every reply, after any route
        // headers.
        c.Send("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n" + headers + "Connection: close\r\n\r\n" + body);
      }) {}

void HttpTestServer::Serve(const std::string& status, const std::string& body) {
  std::lock_guard lock(m_mutex);
  m_status = status;
  m_body = body;
}

void HttpTestServer::Route(const std::string& path, const std::string& status, const std::string& body,
                           const std::string& headers) {
  std::lock_guard lock(m_mutex);
  m_routes[path] = {status, body, headers};
}

void HttpTestServer::ServePath(const std::string& prefix, const std::string& status, const std::string& body) {
  std::lock_guard lock(m_mutex);
  m_byPath[prefix] = {status, body};
}

std::vector<std::string> HttpTestServer::Requests() {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::string HttpTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_server.Port()) + path;
}

}  // namespace plym::test
