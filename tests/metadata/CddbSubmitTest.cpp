/*
 * Tests submitting a CDDB entry: the HTTP POST to a loopback gateway, Latin-1 encoding below
 * protocol level 6, the handling of gateway replies, the SMTP dialogue with a quoted-printable
 * body, the checks that refuse incomplete entries or missing mail settings, and the batch query
 * file. The fixture builds a three-track album before each test, and each gateway or mail server
 * lives only for the test that creates it.
 */
#include <filesystem>

#include "core/Language.h"
#include "disc/GenreTable.h"
#include "metadata/AlbumServices.h"
#include "metadata/cddb.h"
#include "metadata/MetaTestSupport.h"
#include "support/LoopbackServer.h"

using plym::test::LoopbackServer;
using plym::test::ReadFile;
using plym::test::RecordingProgress;
using plym::test::SetAudioToc;
using plym::test::WriteFile;

namespace {

class CddbSubmitTest : public plym::test::MetadataTest {
 protected:
  void SetUp() override {
    MetadataTest::SetUp();
    // Three audio tracks start at sectors 0, 15000 and 30000, with the lead-out at 89850; the
    // batch line expected later ends in 1200, which equals (89850 + 150) / 75.
    SetAudioToc(info, {0, 15000, 30000}, 89850);
    info.SetArtist("Artist");
    info.SetTitle("Caf\xc3\xa9 = Album");
    info.SetGenre("Rock");
    // The tab in each track name must pass through both the HTTP body and the quoted-printable
    // mail body unchanged.
    for (int n = 0; n < 3; ++n) info.SetTrackName("Track\t" + std::to_string(n + 1), n);
    config().CDDDEmailAddress = "me@home.example";
    config().LocalCDDBType = 1;
    // Only the loopback site remains in the site list.
    config().Sites().Clear();
    config().Sites().Add({"127.0.0.1", "q", "-", 1, 0, 1});
    // The disc id depends on the table of contents, so it is computed only after SetAudioToc has
    // run.
    id = CDdb(&info).DiscIdText();
  }
  CDInfo info;
  RecordingProgress progress;
  std::string id;
};

// Reads a POST: head lines to the empty line, then Content-Length bytes; answers with `reply`.
LoopbackServer::Handler HttpGateway(std::string reply) {
  // The reply is captured by value because the handler outlives this function.
  return [reply](LoopbackServer::Connection& c) {
    std::string line;
    size_t length = 0;
    while (c.ReadLine(line) && line != "\r\n")
      if (line.rfind("Content-Length: ", 0) == 0) length = std::stoul(line.substr(16));
    // The body is read before the reply is sent, so the transcript holds the whole request.
    c.ReadBytes(length);
    c.Send(reply);
  };
}

TEST_F(CddbSubmitTest, HttpPostCarriesTheHeadersAndExactlyTheEntry) {
  LoopbackServer gateway(HttpGateway("HTTP/1.0 200 OK\r\nServer: t\r\n\r\n200 OK, submission has been received.\r\n"));
  config().CDDBHSubmitAddr = "127.0.0.1:" + std::to_string(gateway.Port());
  // This setting is what yields the "Submit-Mode: test" header expected below.
  config().Ini().SetValue("Debug", "SubmitTestMode", 1);

  ASSERT_EQ(SubmitRemoteCDDB(info, &progress, nullptr), 1) << progress.log;
  ASSERT_TRUE(gateway.WaitForConnections(1));
  const std::string wire = gateway.Transcripts()[0];
  const std::string body = ReadFile(CDdb::SubmitFileName());
  // The category is the genre in lower case, and the body after the headers must match the saved
  // submit file byte for byte.
  EXPECT_EQ(wire, "POST /~cddb/submit.cgi HTTP/1.0\r\nUserAgent:  Mivu/1,0,0,1\r\nCategory: rock\r\nDiscid: " + id +
                      "\r\nUser-Email: me@home.example\r\nSubmit-Mode: test\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\nCharset: utf-8\r\n"
                      "X-Cddbd-Note: Submission problems?  E-mail " + kProgramContact + "\r\n"
                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_NE(body.find("# Revision: 0\r\n# Submitted via: Mivu 1,0,0,1\r\n"), std::string::npos);
  EXPECT_NE(body.find("DTITLE=Artist / Caf\xc3\xa9 = Album\r\n"), std::string::npos);
  // Submitting leaves the album's revision at 0. The local copy checked next uses bare LF line
  // ends, while the wire copy uses CRLF.
  EXPECT_EQ(info.GetRevision(), 0);
  // The local store holds the entry as submitted.
  EXPECT_NE(ReadFile(config().GetCDDBPath() + "rock/" + id).find("# Submitted via: Mivu 1,0,0,1\n"), std::string::npos);
}

TEST_F(CddbSubmitTest, BelowLevel6TheEntryGoesInLatin1) {
  // The level goes back to 6 when this object leaves scope, even if an assertion fails.
  plym::test::ScopedProtocolLevel level(config(), 5);
  LoopbackServer gateway(HttpGateway("HTTP/1.0 200 OK\r\n\r\n200 OK\r\n"));
  config().CDDBHSubmitAddr = "127.0.0.1:" + std::to_string(gateway.Port());
  ASSERT_EQ(CDdb(&info, &progress).SubmitEntry(), 1) << progress.log;
  ASSERT_TRUE(gateway.WaitForConnections(1));
  const std::string wire = gateway.Transcripts()[0];
  const std::string body = ReadFile(CDdb::SubmitFileName());
  // At level 5 the two UTF-8 bytes of the accented letter become a single Latin-1 byte.
  EXPECT_NE(body.find("DTITLE=Artist / Caf\xe9 = Album\r\n"), std::string::npos);
  EXPECT_NE(wire.find("Content-Type: text/plain; charset=iso-8859-1\r\nCharset: iso-8859-1\r\n"), std::string::npos);
  EXPECT_NE(wire.find("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body), std::string::npos);
}

TEST_F(CddbSubmitTest, GatewayRepliesOtherThan200OkFail) {
  struct Case {
    const char* reply;
    std::string logged;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n500 Invalid entry\r\n", GetString(3128) + "500 Invalid entry"},
      {"HTTP/1.0 200 OK\r\n\r\n\r\n", GetString(3128)},
      {"HTTP/1.0 503 Busy\r\n\r\n200 OK\r\n", GetString(3128) + "HTTP/1.0 503 Busy"},
  };
  for (const Case& c : cases) {
    // Each case gets its own gateway on a new port and its own progress log.
    LoopbackServer gateway(HttpGateway(c.reply));
    config().CDDBHSubmitAddr = "127.0.0.1:" + std::to_string(gateway.Port());
    RecordingProgress p;
    // Only the 503 case has a good body, so only it returns 1.
    int expected = std::string(c.reply).find("503") != std::string::npos ? 1 : 0;  // a bad status line is only logged
    EXPECT_EQ(CDdb(&info, &p).SubmitEntry(), expected) << c.reply;
    EXPECT_NE(p.log.find(c.logged), std::string::npos) << c.reply << "\n" << p.log;
  }
}

TEST_F(CddbSubmitTest, MailDialogueAndQuotedPrintableBody) {
  std::string data;
  LoopbackServer smtp([&data](LoopbackServer::Connection& c) {
    std::string line;
    c.Send("220-smtp.test ready\r\n220 go ahead\r\n");
    while (c.ReadLine(line)) {
      if (line == "DATA\r\n") {
        c.Send("354 go\r\n");
        std::string body;
        while (c.ReadLine(line) && line != ".\r\n") body += line;
        data = body;
        c.Send("250 queued\r\n");
      } else if (line == "QUIT\r\n") {
        c.Send("221 bye\r\n");
        return;
      } else {
        c.Send("250 ok\r\n");
      }
    }
  });
  config().CDDBSubmitVia = 0;
  // The spaces around host:port must be trimmed, or the connection would not reach the server.
  config().CDDBESubmitServer = " 127.0.0.1:" + std::to_string(smtp.Port()) + " ";
  config().CDDBESubmitAddr = "submit@cddb.example";
  config().Ini().SetValue("Debug", "SubmitTestMode", 0);

  ASSERT_EQ(SubmitRemoteCDDB(info, &progress, nullptr), 1) << progress.log;
  ASSERT_TRUE(smtp.WaitForConnections(1));
  const std::string wire = smtp.Transcripts()[0];
  EXPECT_EQ(wire.rfind("HELO ", 0), 0u);
  const size_t from = wire.find("MAIL FROM: <me@home.example>\r\nRCPT TO: <submit@cddb.example>\r\nDATA\r\n"
                                "From: <me@home.example>\r\nTo: <submit@cddb.example>\r\nSubject: cddb rock " + id + "\r\n");
  ASSERT_NE(from, std::string::npos) << wire;
  EXPECT_NE(wire.find("Content-Type: text/plain; charset=utf-8\r\nMIME-Version: 1.0\r\n"
                      "Content-Transfer-Encoding: quoted-printable\r\n\r\n# xmcd CD database file\r\n"),
            std::string::npos);
  // Each "=" is encoded as =3D and the accented letter as its two bytes, =C3=A9.
  EXPECT_NE(data.find("DTITLE=3DArtist / Caf=C3=A9 =3D Album\r\nDYEAR=3D\r\n"), std::string::npos) << data;
  EXPECT_NE(data.find("TTITLE0=3DTrack\t1\r\n"), std::string::npos);
  // The body ends with a blank line, then the terminating dot, then QUIT.
  EXPECT_NE(wire.find("PLAYORDER=3D\r\n\r\n.\r\nQUIT\r\n"), std::string::npos);
}

TEST_F(CddbSubmitTest, MailNeedsServerAndSender) {
  config().CDDBSubmitVia = 0;
  config().CDDBESubmitServer = "";
  EXPECT_EQ(CDdb(&info, &progress).SubmitEntry(), 0);
  EXPECT_NE(progress.log.find(GetString(3152)), std::string::npos);
  config().CDDBESubmitServer = "127.0.0.1";
  config().CDDDEmailAddress = "nobody";
  // A fresh log is used so the first case's message cannot satisfy the second check.
  RecordingProgress p;
  EXPECT_EQ(CDdb(&info, &p).SubmitEntry(), 0);
  EXPECT_NE(p.log.find(GetString(3100)), std::string::npos);
}

TEST_F(CddbSubmitTest, CompletenessCheck) {
  // A complete entry yields an empty problem text.
  EXPECT_EQ(SubmissionProblem(info), "");
  struct Case {
    const char* what;
    void (*spoil)(CDInfo&);
  } cases[] = {
      {"default track name", [](CDInfo& i) { i.SetTrackName("AudioTrack 02", 1); }},
      {"empty track name", [](CDInfo& i) { i.SetTrackName("", 2); }},
      {"default title", [](CDInfo& i) { i.SetTitle("no title"); }},
      {"empty artist", [](CDInfo& i) { i.SetArtist(""); }},
      {"unknown genre", [](CDInfo& i) { i.SetGenre("unknown"); }},
  };
  for (const Case& c : cases) {
    // Each case spoils a copy, so the fixture's album stays complete for the next case.
    CDInfo copy = info;
    c.spoil(copy);
    EXPECT_EQ(SubmissionProblem(copy), GetString(3091)) << c.what;
  }
}

TEST_F(CddbSubmitTest, BatchQueueHoldsEachDiscOnce) {
  CDdb cddb(&info);
  EXPECT_EQ(cddb.BatchLine(), id + " 3 0 15000 30000 1200\n");
  cddb.AddRemoveQueryBatch(true);
  // The second add must not create a duplicate line.
  cddb.AddRemoveQueryBatch(true);
  WriteFile(CDdb::BatchFileName(), ReadFile(CDdb::BatchFileName()) + "0badcafe 1 0 100\n");
  EXPECT_EQ(ReadFile(CDdb::BatchFileName()), id + " 3 0 15000 30000 1200\n0badcafe 1 0 100\n");
  // Removing returns 1, drops only this disc's line and leaves no temporary file behind.
  EXPECT_EQ(cddb.AddRemoveQueryBatch(false), 1);
  EXPECT_EQ(ReadFile(CDdb::BatchFileName()), "0badcafe 1 0 100\n");
  EXPECT_FALSE(std::filesystem::exists(CDdb::BatchFileName() + ".tmp"));
}

}  // namespace
