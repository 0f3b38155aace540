#include "support/HttpTestServer.h"

#include <tuple>

namespace plym::test {

HttpTestServer::HttpTestServer()
    : m_server([this](LoopbackServer::Connection& c) {
        std::string line, request;
        while (c.ReadLine(line) && line != "\r\n") request += line;
        std::string status, body;
        {
          std::lock_guard lock(m_mutex);
          m_requests.push_back(request.substr(0, request.find("\r\n")));
          status = m_status;
          body = m_body;
          // "GET /path HTTP/1.1": the longest prefix set for the path decides.
          const size_t begin = request.find(' ') + 1, end = request.find(' ', begin);
          const std::string path = begin == 0 ? "" : request.substr(begin, end - begin);
          size_t best = 0;
          for (const auto& [prefix, reply] : m_byPath)
            if (path.rfind(prefix, 0) == 0 && prefix.size() >= best) {
              best = prefix.size();
              std::tie(status, body) = reply;
            }
        }
        c.Send("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body);
      }) {}

void HttpTestServer::Serve(const std::string& status, const std::string& body) {
  std::lock_guard lock(m_mutex);
  m_status = status;
  m_body = body;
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
