#include "support/HttpTestServer.h"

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
        }
        c.Send("HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body);
      }) {}

void HttpTestServer::Serve(const std::string& status, const std::string& body) {
  std::lock_guard lock(m_mutex);
  m_status = status;
  m_body = body;
}

std::vector<std::string> HttpTestServer::Requests() {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::string HttpTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_server.Port()) + path;
}

}  // namespace plym::test
