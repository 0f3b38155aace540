/*
 * Checks remote CDDB lookups against local test servers, over the line protocol, over HTTP and
 * over HTTP through a proxy. Each test sets the email address, local layout and time-out in the
 * fixture, points the site list at a server with UseSite and runs QueryRemote, which returns 1
 * when a record was read and 0 otherwise. Results are checked on the record, the progress log and
 * statuses, the user-interface double and the transcript of what the server received. Further
 * tests cover protocol level negotiation, encodings, malformed or hostile replies, match choice,
 * time-outs, the email prompt and the sites command.
 */
#include <algorithm>

#include "core/Language.h"
#include "core/TextUtil.h"
#include "disc/GenreTable.h"
#include "metadata/TextEncodings.h"
#include "metadata/cddb.h"
#include "metadata/MetaTestSupport.h"
#include "support/CddbTestServer.h"

using plym::test::CddbTestServer;
using plym::test::RecordingProgress;
using plym::test::SetAudioToc;

namespace {

// Same disc as the fixture: offsets are the track starts plus 150, and 1200 seconds is (89882 +
// 150) / 75 rounded down.
const char kEntry[] =
    "# xmcd\n#\n# Track frame offsets:\n#\t182\n#\t15182\n#\t30182\n#\n# Disc length: 1200 seconds\n#\n# Revision: 2\n"
    "DISCID=3f0a1b05\nDTITLE=Remote Artist / Remote Album\nDYEAR=2004\nDGENRE=Alternative\nTTITLE0=R1\nTTITLE1=R2\n"
    "TTITLE2=R3\nEXTD=\nPLAYORDER=\n";

class CddbRemoteTest : public plym::test::MetadataTest {
 protected:
  void SetUp() override {
    MetadataTest::SetUp();
    SetAudioToc(info, {32, 15032, 30032}, 89882);
    info.SetDiscID(0x3f0a1b05);
    config().CDDDEmailAddress = "me@home.example";
    config().LocalCDDBType = 1;
    // A short time-out keeps tests with silent servers quick.
    config().CDBBTimeOut = 5;
  }
  void UseSite(const std::string& address, int port, int protocol) {
    config().Sites().Clear();
    // Protocol 1 is HTTP and needs the CGI path; protocol 0 is the line protocol, whose path is
    // "-".
    config().Sites().Add({address, "test site", protocol == 1 ? "/~cddb/cddb.cgi" : "-", port, protocol, 1});
    config().Sites().SetActive(0);
  }
  int Query() { return CDdb(&info, &progress, nullptr).QueryRemote(); }
  // What each HTTP request carried: the lookup also opens (and drops) one connection before its
  // first command, which carries nothing.
  static std::vector<std::string> Requests(CddbTestServer& server, size_t n) {
    std::vector<std::string> out;
    // Waits for n + 1 connections: the n requests plus the empty one described above.
    EXPECT_TRUE(server.WaitForConnections(n + 1));
    for (auto& t : server.Transcripts())
      if (!t.empty()) out.push_back(t);
    std::sort(out.begin(), out.end());  // connections may end in any order; "query" sorts before "read"
    return out;
  }

  CDInfo info;
  RecordingProgress progress;
};

// Disc ID, track count, each frame offset and the length in seconds.
const std::string kQuery = "cddb query 3f0a1b05 3 182 15182 30182 1200";

TEST_F(CddbRemoteTest, LineProtocolLookupFillsTheRecordAndTheLocalStore) {
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  server.matches["3f0a1b05"] = {{"rock", "12345678", "Remote Artist / Remote Album"}};
  server.entries["rock 12345678"] = kEntry;
  UseSite("127.0.0.1", server.Port(), 0);

  ASSERT_EQ(Query(), 1) << progress.log;
  EXPECT_EQ(info.GetArtist(), "Remote Artist");
  EXPECT_EQ(info.GetTitle(), "Remote Album");
  EXPECT_EQ(info.GetTrackName(2), "R3");
  EXPECT_EQ(info.GetGenre(), "Alternative");
  // The hello line carries the email address split at '@' into two words, followed by the program
  // name and version; level 6 is tried first.
  ASSERT_TRUE(server.WaitForConnections(1));
  // The read names the ID the server answered with, and the client hangs up without "quit".
  EXPECT_EQ(server.Transcripts()[0], "cddb hello me home.example mivu 1,0,0,1\r\nproto 6\r\n" + kQuery +
                                         "\r\ncddb read rock 12345678\r\n");
  EXPECT_EQ(progress.statuses, (std::vector<std::string>{GetString(3150), GetString(3145), GetString(3146),
                                                         GetString(3148), GetString(3149), GetString(3151)}));
  // The log records the entry as received, CR LF line ends included.
  EXPECT_NE(progress.log.find("TTITLE1=R2\r\n"), std::string::npos);

  CDInfo again;
  SetAudioToc(again, {32, 15032, 30032}, 89882);
  again.SetDiscID(0x3f0a1b05);
  // A successful lookup also writes the entry to the local store.
  EXPECT_TRUE(CDdb(&again).QueryLocal());
  EXPECT_EQ(again.GetTitle(), "Remote Album");
}

TEST_F(CddbRemoteTest, HttpGatewayOnTheSitesOwnPort) {
  CddbTestServer server(CddbTestServer::Mode::Http);
  server.matches["3f0a1b05"] = {{"jazz", "3f0a1b05", "x"}};
  server.entries["jazz 3f0a1b05"] = kEntry;
  UseSite("127.0.0.1", server.Port(), 1);
  config().CDBBUseAuthentication = 1;  // without a proxy no credentials leave the machine
  config().ProxyUserName = "proxyuser";
  config().SetProxyPassword("secret");

  ASSERT_EQ(Query(), 1) << progress.log;
  EXPECT_EQ(info.GetTitle(), "Remote Album");
  // The two requests are the query and the read, each on its own connection.
  const auto t = Requests(server, 2);
  ASSERT_EQ(t.size(), 2u);
  // Every request ends with the hello and proto parameters, with blanks encoded as '+', then
  // HTTP/1.0 and the agent header exactly as sent. No Proxy-Authorization line appears.
  const std::string tail = "&hello=me+home.example+mivu+1,0,0,1&proto=6 HTTP/1.0\r\nUserAgent:  Mivu/1,0,0,1\r\n\r\n";
  EXPECT_EQ(t[0], "GET /~cddb/cddb.cgi?cmd=cddb+query+3f0a1b05+3+182+15182+30182+1200" + tail);
  EXPECT_EQ(t[1], "GET /~cddb/cddb.cgi?cmd=cddb+read+jazz+3f0a1b05" + tail);
  // The log shows the HTTP reply headers too.
  EXPECT_NE(progress.log.find("Content-Type: text/plain\r\n"), std::string::npos);
}

TEST_F(CddbRemoteTest, HttpThroughAProxyWithBasicAuthentication) {
  CddbTestServer proxy(CddbTestServer::Mode::Http);
  proxy.matches["3f0a1b05"] = {{"rock", "3f0a1b05", "x"}};
  proxy.entries["rock 3f0a1b05"] = kEntry;
  UseSite("cddb.example.invalid", 80, 1);
  config().CDBBUseProxy = 1;
  // The blanks around the proxy address must be trimmed for the connection to reach the local
  // proxy.
  config().CDDDProxyAddress = " 127.0.0.1 ";
  config().CDBBProxyPort = proxy.Port();
  config().CDBBUseAuthentication = 1;
  config().ProxyUserName = "proxyuser";
  config().SetProxyPassword("pass word");

  ASSERT_EQ(Query(), 1) << progress.log;
  // Through a proxy the request line names the site's full URL. The credentials go in a Basic
  // Proxy-Authorization header: user and password joined by ':' and Base64-encoded.
  const std::string t = Requests(proxy, 2).at(0);
  EXPECT_EQ(t, "GET http://cddb.example.invalid/~cddb/cddb.cgi?cmd=cddb+query+3f0a1b05+3+182+15182+30182+1200"
               "&hello=me+home.example+mivu+1,0,0,1&proto=6 HTTP/1.0\r\nUserAgent:  Mivu/1,0,0,1\r\n"
               "Proxy-Authorization: Basic " + Base64Encode("proxyuser:pass word") + "\r\n\r\n");
  // Neither the password nor its encoded header value may reach the log.
  EXPECT_EQ(progress.log.find("pass word"), std::string::npos);
  EXPECT_EQ(progress.log.find(Base64Encode("proxyuser:pass word")), std::string::npos);
}

TEST_F(CddbRemoteTest, BelowLevel6RepliesAreLatin1) {
  // Lowers the protocol level to 5 for this test only; the scoped object restores it afterwards.
  plym::test::ScopedProtocolLevel level(config(), 5);
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  server.matches["3f0a1b05"] = {{"rock", "3f0a1b05", "x"}};
  server.entries["rock 3f0a1b05"] = "DTITLE=Art / Caf\xe9\nTTITLE0=\xc0 la\n";
  UseSite("127.0.0.1", server.Port(), 0);
  ASSERT_EQ(Query(), 1) << progress.log;
  // Below level 6 each reply byte is taken as Latin-1 and converted, so 0xE9 becomes the two UTF-8
  // bytes C3 A9.
  EXPECT_EQ(info.GetTitle(), "Caf\xc3\xa9");
  EXPECT_EQ(info.GetTrackName(0), "\xc3\x80 la");
  ASSERT_TRUE(server.WaitForConnections(1));
  EXPECT_NE(server.Transcripts()[0].find("proto 5\r\n"), std::string::npos);
}

TEST_F(CddbRemoteTest, HostileRepliesReachNeitherTheRecordNorTheNextCommand) {
  // Escape sequences, NUL, stray bytes and mixed encodings in an entry: the record and the local
  // store get clean UTF-8, line by line in the encoding each line is in.
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  server.matches["3f0a1b05"] = {{"rock", "3f0a1b05", "x"}};
  // The explicit length 49 keeps the NUL and the rest of TTITLE1, where the literal alone would
  // end the string.
  server.entries["rock 3f0a1b05"] = std::string("DTITLE=Art\x1B[2J / Caf\xe9\nTTITLE0=K\xC3\xB6ln\x07\nTTITLE1=a\0b\n", 49) +
                                    "TTITLE2=x\xC2\x9B" "31m\n";
  UseSite("127.0.0.1", server.Port(), 0);
  ASSERT_EQ(Query(), 1) << progress.log;
  // Control characters are dropped but the printable bytes after them stay, so ESC goes and "[2J"
  // remains. The Latin-1 title line is converted, while the UTF-8 track line is kept as it is.
  EXPECT_EQ(info.GetArtist(), "Art[2J");
  EXPECT_EQ(info.GetTitle(), "Caf\xc3\xa9");
  EXPECT_EQ(info.GetTrackName(0), "K\xC3\xB6ln");
  EXPECT_EQ(info.GetTrackName(1), "ab");
  // C2 9B encode a C1 control character in UTF-8 and are removed, leaving "x31m".
  EXPECT_EQ(info.GetTrackName(2), "x31m");
  std::string stored = plym::test::ReadFile(config().GetCDDBPath() + "rock/3f0a1b05");
  EXPECT_TRUE(plym::IsValidUtf8(stored));
  // The stored file may hold no control byte other than line feed and tab.
  for (char c : stored) EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20) << int(c);

  // A category or disc ID that would add words or query parameters to the read is refused.
  for (const CddbTestServer::Match& bad : {CddbTestServer::Match{"rock&cmd=x", "3f0a1b05", "t"},
                                           CddbTestServer::Match{"rock", "3f0a1b05%20x", "t"}}) {
    CddbTestServer evil(CddbTestServer::Mode::LineProtocol);
    evil.matches["3f0a1b05"] = {bad};
    UseSite("127.0.0.1", evil.Port(), 0);
    // For a refused match no read command is sent, and the lookup returns 0.
    EXPECT_EQ(Query(), 0);
    ASSERT_TRUE(evil.WaitForConnections(1));
    EXPECT_EQ(evil.Transcripts()[0].find("cddb read"), std::string::npos) << evil.Transcripts()[0];
  }
}

TEST_F(CddbRemoteTest, InexactMatchesAreOfferedAndTheChoiceIsRead) {
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  server.matches["3f0a1b05"] = {{"rock", "11111111", "A / One"}, {"misc", "22222222", "B / Two"},
                                {"jazz", "33333333", "C / Three"}};
  server.entries["misc 22222222"] = kEntry;
  UseSite("127.0.0.1", server.Port(), 0);
  // The double picks the second offered match.
  ui->matchChoice = 1;
  ASSERT_EQ(Query(), 1) << progress.log;
  // Each offered line is category, title and disc ID joined by tabs, in the server's order.
  EXPECT_EQ(ui->offered, (std::vector<std::string>{"rock\tA / One\t11111111", "misc\tB / Two\t22222222",
                                                   "jazz\tC / Three\t33333333"}));
  EXPECT_NE(progress.log.find(GetString(3107)), std::string::npos);
  ASSERT_TRUE(server.WaitForConnections(1));
  // The read asks for the chosen match, and its category becomes the raw category.
  EXPECT_NE(server.Transcripts()[0].find("cddb read misc 22222222\r\n"), std::string::npos);
  EXPECT_EQ(info.GetCDDBCatRaw(), "misc");
}

TEST_F(CddbRemoteTest, CancelledChoiceFailsAndLeavesTheRecord) {
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  for (int i = 0; i < 30; ++i) server.matches["3f0a1b05"].push_back({"rock", "0000000" + std::to_string(i % 10), "T"});
  UseSite("127.0.0.1", server.Port(), 0);
  ui->matchChoice = -1;
  // Of 30 matches only 25 are offered. A choice of -1 cancels, so the lookup returns 0 and the
  // title keeps its earlier value.
  EXPECT_EQ(Query(), 0);
  EXPECT_EQ(ui->offered.size(), 25u);
  EXPECT_EQ(info.GetTitle(), GetString(3040));
}

TEST_F(CddbRemoteTest, RepliesDecideEachStep) {
  struct Case {
    const char* what;
    std::string protoReply;
    bool known;
    int result;
    int logText;
  } cases[] = {
      {"illegal protocol level is accepted", "501 Illegal protocol level.", true, 1, 3117},
      {"unknown disc", "201 OK", false, 0, 3104},
      {"server error", "530 Server error", true, 0, 3115},
  };
  // Each case sets the reply to proto. A 501 still lets the lookup finish, while an unknown disc
  // and a 530 end it with no record. Each case logs its own text.
  for (const Case& c : cases) {
    CddbTestServer server(CddbTestServer::Mode::LineProtocol);
    server.protoReply = c.protoReply;
    if (c.known) {
      server.matches["3f0a1b05"] = {{"rock", "3f0a1b05", "x"}};
      server.entries["rock 3f0a1b05"] = kEntry;
    }
    UseSite("127.0.0.1", server.Port(), 0);
    RecordingProgress p;
    EXPECT_EQ(CDdb(&info, &p).QueryRemote(), c.result) << c.what;
    EXPECT_NE(p.log.find(GetString(c.logText)), std::string::npos) << c.what << "\n" << p.log;
  }
}

TEST_F(CddbRemoteTest, ARefusedProtocolLevelIsLoweredAndTheLookupGoesOn) {
  // Older servers: one that speaks up to level 3 and answers higher levels as an unknown command,
  // one that refuses levels it lacks, and one that knows no "proto" at all.
  const std::string huh = "500 huh?";
  const std::string illegal = "501 Illegal protocol level.";
  struct Case {
    const char* what;
    std::map<int, std::string> replies;
    std::string otherwise;
    const char* sent;
  } cases[] = {
      {"level 3 server", {{6, huh}, {5, huh}, {4, huh}}, "201 OK, protocol version now: 3",
       "proto 6\r\nproto 5\r\nproto 4\r\nproto 3\r\n"},
      {"levels refused", {{6, illegal}, {5, illegal}}, "201 OK, CDDB protocol level now: 4",
       "proto 6\r\nproto 5\r\nproto 4\r\n"},
      {"no proto command", {}, "500 Unrecognized command.",
       "proto 6\r\nproto 5\r\nproto 4\r\nproto 3\r\nproto 2\r\nproto 1\r\n"},
  };
  for (const Case& c : cases) {
    CddbTestServer server(CddbTestServer::Mode::LineProtocol);
    // Levels listed in replies get that answer, and any other level gets otherwise. The client
    // steps down one level after each 500 or 501 and stops at the first other reply or after level
    // 1. It goes on with the query either way.
    server.protoReplies = c.replies;
    server.protoReply = c.otherwise;
    server.matches["3f0a1b05"] = {{"rock", "3f0a1b05", "x"}};
    server.entries["rock 3f0a1b05"] = kEntry;
    UseSite("127.0.0.1", server.Port(), 0);
    RecordingProgress p;
    EXPECT_EQ(CDdb(&info, &p).QueryRemote(), 1) << c.what << "\n" << p.log;
    EXPECT_EQ(info.GetArtist(), "Remote Artist") << c.what;
    ASSERT_TRUE(server.WaitForConnections(1));
    EXPECT_EQ(server.Transcripts()[0], "cddb hello me home.example mivu 1,0,0,1\r\n" + std::string(c.sent) + kQuery +
                                           "\r\ncddb read rock 3f0a1b05\r\n")
        << c.what;
  }
}

TEST_F(CddbRemoteTest, HttpStatusOtherThan200FailsTheCommand) {
  for (std::string status : {"HTTP/1.0 404 Not Found", "HTTP/1.0", "200 OK"}) {
    plym::test::LoopbackServer server([status](plym::test::LoopbackServer::Connection& c) {
      // Reads part of the request first, so the status line answers a request that was sent.
      c.ReadBytes(10);
      // Only an HTTP status line with code 200 is accepted. A 404, a line without a code and one
      // without the HTTP prefix each fail and are logged.
      c.Send(status + "\r\n\r\n");
    });
    UseSite("127.0.0.1", server.Port(), 1);
    RecordingProgress p;
    EXPECT_EQ(CDdb(&info, &p).QueryRemote(), 0) << status;
    EXPECT_NE(p.log.find(GetString(3128) + status + "\r\n"), std::string::npos) << status;
  }
}

TEST_F(CddbRemoteTest, SilentOrBrokenServersEndTheLookup) {
  struct Case {
    const char* what;
    CddbTestServer::Mode mode;
    int timeout;
    bool timeoutMessage;
  } cases[] = {
      {"time-out 0 gives up at once", CddbTestServer::Mode::Silent, 0, true},
      {"a server that never answers", CddbTestServer::Mode::Silent, 1, true},
      {"garbage without line ends", CddbTestServer::Mode::Garbage, 5, false},
  };
  for (const Case& c : cases) {
    CddbTestServer server(c.mode);
    UseSite("127.0.0.1", server.Port(), 0);
    // A time-out of 0 gives up at once and 1 waits a second. The garbage server never sends a line
    // end and ends the lookup without the time-out message.
    config().CDBBTimeOut = c.timeout;
    ui->messages.clear();
    RecordingProgress p;
    EXPECT_EQ(CDdb(&info, &p).QueryRemote(), 0) << c.what;
    // The time-out message must be the first one shown, and only in the cases that expect it.
    EXPECT_EQ(!ui->Messages().empty() && ui->Messages()[0] == GetString(3101), c.timeoutMessage) << c.what;
    EXPECT_EQ(info.GetTitle(), GetString(3040)) << c.what;
  }
}

TEST_F(CddbRemoteTest, ConnectionFailureAndBadEmailAreReported) {
  int port;
  { plym::test::LoopbackServer gone([](plym::test::LoopbackServer::Connection&) {}); port = gone.Port(); }
  UseSite("127.0.0.1", port, 0);
  EXPECT_EQ(Query(), 0);
  // The log starts with the connection failure text, a CR LF and a quote.
  EXPECT_EQ(progress.log.rfind(GetString(3118) + "\r\n\"", 0), 0u) << progress.log;

  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  UseSite("127.0.0.1", server.Port(), 0);
  // An empty address, one without '@' and one with nothing before it are each refused with exactly
  // one message.
  for (const char* email : {"", "nobody", "@host"}) {
    config().CDDDEmailAddress = email;
    ui->messages.clear();
    EXPECT_EQ(Query(), 0) << email;
    ASSERT_EQ(ui->Messages().size(), 1u) << email;
    EXPECT_EQ(ui->Messages()[0], GetString(3100));
  }
}

TEST_F(CddbRemoteTest, AFrontEndAsksForAMissingEmailAddressBeforeConnecting) {
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  server.matches["3f0a1b05"] = {{"rock", "12345678", "Remote Artist / Remote Album"}};
  server.entries["rock 12345678"] = kEntry;
  UseSite("127.0.0.1", server.Port(), 0);
  config().CDDDEmailAddress = "";
  // Declined: no message box, the log says why, nothing was sent.
  int asked = 0;
  // This lambda is the front end's prompt; declining stops the lookup before any connection is
  // made.
  ui->askEmail = [&] {
    ++asked;
    return plym::IUserInterface::kEmailDeclined;
  };
  EXPECT_EQ(Query(), 0);
  EXPECT_TRUE(ui->Messages().empty());
  EXPECT_NE(progress.log.find(GetString(3100)), std::string::npos) << progress.log;
  EXPECT_TRUE(server.Transcripts().empty());
  // Stored: the lookup goes on with the new address, and the next one does not ask again.
  ui->askEmail = [&] {
    ++asked;
    config().CDDDEmailAddress = "asked@home.example";
    return plym::IUserInterface::kEmailStored;
  };
  EXPECT_EQ(Query(), 1) << progress.log;
  EXPECT_EQ(Query(), 1) << progress.log;
  // Asked once when declining and once when storing; the second successful query already found the
  // address set.
  EXPECT_EQ(asked, 2);
  bool helloSent = false;
  // Some connection must have said hello with the user part of the stored address.
  for (const std::string& t : server.Transcripts())
    helloSent = helloSent || t.rfind("cddb hello asked home.example mivu ", 0) == 0;
  EXPECT_TRUE(helloSent);
}

TEST_F(CddbRemoteTest, SitesReplyReplacesTheSiteList) {
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  // Two lines carry protocol, port and path. The third is an older form with only host, port and
  // coordinates.
  server.sites = {"mirror.example http 80 /~cddb/cddb.cgi N000.00 W000.00 First mirror",
                  "mirror.example cddbp 8880 - N000.00 W000.00 Second mirror",
                  "old.example 8880 N010.00 E010.00 Old style site"};
  UseSite("127.0.0.1", server.Port(), 0);
  CDDBSiteList sites;
  ASSERT_EQ(CDdb(&info, &progress).QuerySites(sites), 1) << progress.log;
  // The three parsed sites follow two built-in ones, and the first site is active.
  ASSERT_EQ(sites.GetCount(), 5);  // the two built-in sites first
  EXPECT_EQ(sites.GetActive(), 0);
  struct Expect {
    const char* address;
    int protocol, port;
    const char* path;
    const char* location;
  } expected[] = {{"mirror.example", 1, 80, "/~cddb/cddb.cgi", "First mirror"},
                  {"mirror.example", 0, 8880, "-", "Second mirror"},
                  {"old.example", 0, 8880, "-", "Old style site"}};
  // The old-style line becomes a line-protocol site with path "-".
  for (int i = 0; i < 3; ++i) {
    const CDDBSite& s = sites.Get(i + 2);
    EXPECT_EQ(s.Address, expected[i].address);
    EXPECT_EQ(s.Protocol, expected[i].protocol);
    EXPECT_EQ(s.Port, expected[i].port);
    EXPECT_EQ(s.Path, expected[i].path);
    EXPECT_EQ(s.Location, expected[i].location);
  }
  ASSERT_TRUE(server.WaitForConnections(1));
  // The sites command needs no proto level, so only hello and sites are sent.
  EXPECT_EQ(server.Transcripts()[0], "cddb hello me home.example mivu 1,0,0,1\r\nsites\r\n");
}

TEST_F(CddbRemoteTest, ABadSiteLineOrAFailedRequestLeavesTheListAlone) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {
      {"too few fields", {"mirror.example cddbp 8880 - N000.00"}},
      {"port not a number", {"mirror.example cddbp eighty - N000.00 W000.00 Mirror"}},
      {"port out of range", {"mirror.example cddbp 70000 - N000.00 W000.00 Mirror"}},
      {"control in the host", {"mirror\x01.example cddbp 8880 - N000.00 W000.00 Mirror"}},
      {"non-ASCII path", {"mirror.example http 80 /cgi\xc3\xa9 N000.00 W000.00 Mirror"}},
      {"one good line, then a bad one", {"good.example cddbp 8880 - N000.00 W000.00 Good", "garbage"}},
  };
  // Each reply holds at least one bad line, and one bad line discards the whole reply. The list
  // keeps only its own site, and the log says why.
  for (const Case& c : cases) {
    CddbTestServer server(CddbTestServer::Mode::LineProtocol);
    server.sites = c.lines;
    UseSite("127.0.0.1", server.Port(), 0);
    CDDBSiteList sites;
    sites.Add({"mine.example", "my site", "-", 8880, 0, 1});
    progress.log.clear();
    EXPECT_EQ(CDdb(&info, &progress).QuerySites(sites), 0) << c.what;
    ASSERT_EQ(sites.GetCount(), 1) << c.what;
    EXPECT_EQ(sites.Get(0).Address, "mine.example");
    EXPECT_NE(progress.log.find(GetString(3128)), std::string::npos) << c.what << progress.log;
  }
  // A server that never answers times out after a second and also leaves the list as it was.
  CddbTestServer silent(CddbTestServer::Mode::Silent);
  UseSite("127.0.0.1", silent.Port(), 0);
  config().CDBBTimeOut = 1;
  CDDBSiteList sites;
  sites.Add({"mine.example", "my site", "-", 8880, 0, 1});
  EXPECT_EQ(CDdb(&info, &progress).QuerySites(sites), 0);
  EXPECT_EQ(sites.GetCount(), 1);
}

}  // namespace
