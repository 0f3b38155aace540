/*
 * Answers CDDB commands for tests. Reply maps one command line to its reply lines, using the
 * public tables (matches, entries, protoReply, protoReplies, sites). Serve is run by the
 * LoopbackServer on each accepted connection and frames those lines according to Mode.
 * LineProtocol sends a greeting and answers line by line until "quit" or close. Http reads one
 * GET, takes its decoded cmd value and answers once. Silent and Garbage never answer a command.
 */
#include "support/CddbTestServer.h"

#include <sstream>

namespace plym::test {

// '+' becomes a space and "%XX" becomes the byte with hex value XX, so "cddb+read+rock+c60af50d"
// gives "cddb read rock c60af50d".
std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+')
      out += ' ';
    else if (text[i] == '%' && i + 2 < text.size()) {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      out += text[i];
  }
  return out;
}

CddbTestServer::CddbTestServer(Mode mode) : m_mode(mode), m_server([this](LoopbackServer::Connection& c) { Serve(c); }) {}

std::vector<std::string> CddbTestServer::Reply(const std::string& command) {
  std::istringstream in(command);
  std::string verb, sub;
  in >> verb;
  if (verb == "proto") {
    // A bare "proto" leaves level at 0, so it looks up protoReplies[0] before falling back to
    // protoReply.
    int level = 0;
    in >> level;
    auto it = protoReplies.find(level);
    return {it != protoReplies.end() ? it->second : protoReply};
  }
  if (verb == "quit") return {"230 Goodbye"};
  if (verb == "sites") {
    std::vector<std::string> out{"210 OK, site information follows (until terminating `.')"};
    out.insert(out.end(), sites.begin(), sites.end());
    out.push_back(".");
    return out;
  }
  if (verb != "cddb") return {"500 Unrecognized command."};
  in >> sub;
  if (sub == "hello") return {"200 Hello and welcome"};
  if (sub == "query") {
    std::string id;
    in >> id;
    auto it = matches.find(id);
    // An ID mapped to an empty list gets the same "202" reply as an unknown ID.
    if (it == matches.end() || it->second.empty()) return {"202 No match for disc ID " + id + "."};
    const auto& list = it->second;
    if (list.size() == 1) return {"200 " + list[0].category + " " + list[0].discId + " " + list[0].title};
    std::vector<std::string> out{"211 Found inexact matches, list follows (until terminating `.')"};
    for (const Match& m : list) out.push_back(m.category + " " + m.discId + " " + m.title);
    out.push_back(".");
    return out;
  }
  if (sub == "read") {
    std::string category, id;
    in >> category >> id;
    auto it = entries.find(category + " " + id);
    if (it == entries.end()) return {"401 " + category + " " + id + " No such CD entry in database."};
    std::vector<std::string> out{"210 " + category + " " + id + " CD database entry follows (until terminating `.')"};
    std::istringstream lines(it->second);
    // Splitting on LF drops the line ends, and a final LF yields no empty line; Serve appends CR
    // LF to each line.
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    out.push_back(".");
    return out;
  }
  return {"500 Unrecognized command."};
}

void CddbTestServer::Serve(LoopbackServer::Connection& c) {
  std::string line;
  switch (m_mode) {
    case Mode::Silent:
      c.ReadUntilClose(10000);
      return;
    case Mode::Garbage:
      c.Send(std::string(40000, '\x01'));
      c.ReadUntilClose(2000);
      return;
    case Mode::LineProtocol:
      c.Send("201 test CDDBP server ready\r\n");
      while (c.ReadLine(line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        for (const std::string& reply : Reply(line)) c.Send(reply + "\r\n");
        if (line == "quit") return;
      }
      return;
    case Mode::Http: {
      if (!c.ReadLine(line)) return;
      std::string header;
      while (c.ReadLine(header) && header != "\r\n") {
      }
      // The command is the value after "?cmd=" up to the next '&'. The headers were only read
      // past. The reply has no Content-Length, so its end is the connection's close.
      size_t cmd = line.find("?cmd=");
      if (line.rfind("GET ", 0) != 0 || cmd == std::string::npos) {
        c.Send("HTTP/1.0 400 Bad Request\r\n\r\n");
        return;
      }
      size_t end = line.find('&', cmd);
      std::string command = UrlDecode(line.substr(cmd + 5, end - cmd - 5));
      c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n");
      for (const std::string& reply : Reply(command)) c.Send(reply + "\r\n");
      return;
    }
  }
}

}  // namespace plym::test
