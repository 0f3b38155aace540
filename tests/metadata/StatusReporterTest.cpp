/*
 * Checks CStatusReporter against a loopback server that records what each connection sent. Events
 * must arrive in call order, each as CRLF-terminated header lines closed by an empty line. The
 * AlbumFinish completion word depends first on the reason and then on the result. A failed Connect
 * shows exactly one message and silently drops later events, and destroying a connected reporter
 * still sends Disconnect. Each test points the StatusServer settings at a fresh server's port
 * before connecting.
 */
#include <unistd.h>

#include "metadata/StatusReporter.h"
#include "support/LoopbackServer.h"
#include "metadata/MetaTestSupport.h"

using plym::test::LoopbackServer;

namespace {

class StatusReporterTest : public plym::test::MetadataTest {};

TEST_F(StatusReporterTest, SendsEveryEventInOrderWithItsFields) {
  LoopbackServer server([](LoopbackServer::Connection& c) { c.ReadUntilClose(); });
  config().StatusServer = "127.0.0.1";
  config().StatusServerPort = server.Port();
  // The zeroed buffer and the size minus one keep the name terminated even if gethostname
  // truncates it.
  char host[256] = {};
  gethostname(host, sizeof host - 1);

  CStatusReporter reporter;
  ASSERT_TRUE(reporter.Connect());
  reporter.AlbumStart("The Artist", "The Album", 2);
  reporter.TrackStart("First", 1);
  // Of the three TrackFinish arguments, only the third shows up, as JitterErrors.
  reporter.TrackFinish(0, 0, 3);
  reporter.TrackStart("Second", 2);
  reporter.TrackFinish(1, 0, 0);
  // With result 1 and reason 0 the completion is "Aborted", as the case table below also shows.
  reporter.AlbumFinish(1, 0);
  reporter.Disconnect();
  EXPECT_FALSE(reporter.IsConnected());
  // The transcript is read only once the server has seen its one connection, so every event has
  // arrived.
  ASSERT_TRUE(server.WaitForConnections(1));

  EXPECT_EQ(server.Transcripts()[0], std::string("Connect\r\nHostname: ") + host + "\r\n\r\n" +
                                         "AlbumStart\r\nArtist: The Artist\r\nAlbum: The Album\r\nTracks: 2\r\n\r\n"
                                         "TrackStart\r\nName: First\r\nNumber: 1\r\n\r\n"
                                         "TrackFinish\r\nJitterErrors: 3\r\n\r\n"
                                         "TrackStart\r\nName: Second\r\nNumber: 2\r\n\r\n"
                                         "TrackFinish\r\nJitterErrors: 0\r\n\r\n"
                                         "AlbumFinish\r\nCompletion: Aborted\r\n\r\n"
                                         "Disconnect\r\n\r\n");
  // A connection that works must not raise any UI message.
  EXPECT_TRUE(ui->Messages().empty());
}

TEST_F(StatusReporterTest, CompletionFollowsReasonThenResult) {
  struct Case {
    int result, reason;
    const char* completion;
  } cases[] = {{0, 0, "OK"}, {1, 0, "Aborted"}, {0, 1, "Cancelled"}, {1, 1, "Cancelled"}};
  for (const Case& c : cases) {
    LoopbackServer server([](LoopbackServer::Connection& conn) { conn.ReadUntilClose(); });
    config().StatusServer = "127.0.0.1";
    config().StatusServerPort = server.Port();
    CStatusReporter reporter;
    ASSERT_TRUE(reporter.Connect());
    reporter.AlbumFinish(c.result, c.reason);
    reporter.Disconnect();
    ASSERT_TRUE(server.WaitForConnections(1));
    EXPECT_NE(server.Transcripts()[0].find(std::string("AlbumFinish\r\nCompletion: ") + c.completion + "\r\n\r\n"),
              std::string::npos)
        << c.completion;
  }
}

TEST_F(StatusReporterTest, NoServerShowsTheMessageAndDropsEvents) {
  int port;
  { LoopbackServer gone([](LoopbackServer::Connection&) {}); port = gone.Port(); }
  config().StatusServer = "127.0.0.1";
  config().StatusServerPort = port;
  CStatusReporter reporter;
  EXPECT_FALSE(reporter.Connect());
  EXPECT_FALSE(reporter.IsConnected());
  // Events sent while unconnected add no message, which the count of one below confirms.
  reporter.AlbumStart("a", "b", 1);  // lost without notice
  reporter.TrackFinish(0, 0, 0);
  ASSERT_EQ(ui->Messages().size(), 1u);
  EXPECT_EQ(ui->Messages()[0], "Failed to connect to status server!(CStatusReporter:Connect)");
}

TEST_F(StatusReporterTest, DestructionWhileConnectedSaysDisconnect) {
  LoopbackServer server([](LoopbackServer::Connection& c) { c.ReadUntilClose(); });
  config().StatusServer = "127.0.0.1";
  config().StatusServerPort = server.Port();
  {
    CStatusReporter reporter;
    ASSERT_TRUE(reporter.Connect());
  }
  ASSERT_TRUE(server.WaitForConnections(1));
  const std::string t = server.Transcripts()[0];
  // "Disconnect\r\n\r\n" is exactly 14 characters, so this checks that the connection ends with
  // that block.
  EXPECT_EQ(t.substr(t.size() - 14), "Disconnect\r\n\r\n");
}

}  // namespace
