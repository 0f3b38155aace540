// A CDDB server for tests, written from the protocol: the line protocol (greeting, hello, proto,
// query, read, sites, quit) and the HTTP gateway (one GET per command, also as absolute URI through
// a proxy). It listens on 127.0.0.1 and keeps every byte it received.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "support/LoopbackServer.h"

namespace plym::test {

class CddbTestServer {
 public:
  enum class Mode { LineProtocol, Http, Silent, Garbage };
  struct Match {
    std::string category, discId, title;
  };

  explicit CddbTestServer(Mode mode);
  int Port() const { return m_server.Port(); }

  // Matches the query of a disc ID returns (one: exact "200", several: "211" list).
  std::map<std::string, std::vector<Match>> matches;
  // Entries by "category discid"; lines end with LF here and are sent with CR LF.
  std::map<std::string, std::string> entries;
  // Reply to "proto" (default "201 OK, CDDB protocol level now: 6").
  std::string protoReply = "201 OK, CDDB protocol level now: 6";
  // Replies to "proto N" by level, before protoReply (an older server's answers).
  std::map<int, std::string> protoReplies;
  // Reply lines to "sites" (without the "." line).
  std::vector<std::string> sites;

  std::vector<std::string> Transcripts() { return m_server.Transcripts(); }
  bool WaitForConnections(size_t n) { return m_server.WaitForConnections(n); }

  // The reply to one command, without line ends (exposed for the HTTP proxy tests).
  std::vector<std::string> Reply(const std::string& command);

 private:
  void Serve(LoopbackServer::Connection& c);
  Mode m_mode;
  LoopbackServer m_server;
};

// "%XX" and "+" decoding of a query value.
std::string UrlDecode(const std::string& text);

}  // namespace plym::test
