/*
 * Checks the album lookup services wired into CDInfo: reading the local CDDB store, queueing
 * unknown discs in the batch file, the automatic remote lookup, batch runs, the background lookup
 * worker, the lookup log and the match list. The fixture installs the metadata hooks on a
 * three-track disc and removes them again in TearDown. Tests that talk to a CDDB test server first
 * point the site list at it with UseServer. Queue reads the batch file back and treats a missing
 * file as empty.
 */
#include <atomic>
#include <filesystem>

#include "core/Language.h"
#include "core/Paths.h"
#include "disc/GenreTable.h"
#include "metadata/AlbumServices.h"
#include "metadata/cddb.h"
#include "metadata/MetaTestSupport.h"
#include "support/CddbTestServer.h"

using plym::test::CddbTestServer;
using plym::test::ReadFile;
using plym::test::RecordingProgress;
using plym::test::SetAudioToc;
using plym::test::WriteFile;

namespace {

// Offsets 150, 15150 and 30150 are the fixture's track starts plus 150 frames, and 1200 seconds is
// (89850 + 150) / 75.
const char kEntry[] =
    "# xmcd\n# Track frame offsets:\n#\t150\n#\t15150\n#\t30150\n# Disc length: 1200 seconds\n# Revision: 0\n"
    "DTITLE=Batch Artist / Batch Album\nTTITLE0=a\nTTITLE1=b\nTTITLE2=c\n";

class AlbumServicesTest : public plym::test::MetadataTest {
 protected:
  void SetUp() override {
    MetadataTest::SetUp();
    // A lead-out of 89850 frames gives the 1200 seconds that ends every queued batch line.
    SetAudioToc(info, {0, 15000, 30000}, 89850);
    config().CDDDEmailAddress = "me@home.example";
    config().LocalCDDBType = 1;
    // Taken after SetAudioToc, since the disc ID depends on the table of contents.
    id = CDdb(&info).DiscIdText();
    InstallMetadataServices();
  }
  void TearDown() override {
    // Clears the hooks that InstallMetadataServices set, so later tests see a CDInfo without them.
    GetCDInfoHooks() = {};
    MetadataTest::TearDown();
  }
  void UseServer(CddbTestServer& server) {
    // Leaves one site, on the loopback address at the server's port, using protocol 0, the line
    // protocol.
    config().Sites().Clear();
    config().Sites().Add({"127.0.0.1", "t", "-", server.Port(), 0, 1});
  }
  std::string Queue() { return std::filesystem::exists(CDdb::BatchFileName()) ? ReadFile(CDdb::BatchFileName()) : ""; }

  CDInfo info;
  std::string id;
};

TEST_F(AlbumServicesTest, LocalMissQueuesTheDiscAndHitEndsTheChain) {
  EXPECT_EQ(info.ReadCDInfo(), CDInfoSource::None);
  // A batch line holds the disc ID, the track count, each track start in frames and the length in
  // seconds.
  EXPECT_EQ(Queue(), id + " 3 0 15000 30000 1200\n");

  info.SetArtist("Saved Artist");
  info.SetTitle("Saved");
  info.SaveCDInfo();  // the hook stores it in the local store
  CDInfo again;
  SetAudioToc(again, {0, 15000, 30000}, 89850);
  EXPECT_EQ(again.ReadCDInfo(), CDInfoSource::LocalCDDB);
  EXPECT_EQ(again.GetTitle(), "Saved");
  EXPECT_EQ(Queue(), id + " 3 0 15000 30000 1200\n");  // found discs are only queued when asked to

  // With this switch set, a disc found locally is queued too. The batch file is removed first, so
  // the line seen afterwards can only come from this read.
  config().Ini().SetValue("Debug", "AlwaysAddToBatch", 1);
  std::filesystem::remove(CDdb::BatchFileName());
  EXPECT_EQ(again.ReadCDInfo(), CDInfoSource::LocalCDDB);
  EXPECT_EQ(Queue(), id + " 3 0 15000 30000 1200\n");
}

TEST_F(AlbumServicesTest, AutoConnectRunsTheRemoteLookupWhateverItsResult) {
  config().CDBBAutoConnect = 1;
  int runs = 0;
  // The runner runs each operation at once on this thread with its own progress and cancel token.
  // The remote lookup therefore ends before ReadLocalCDDB returns, and runs counts how often one
  // started.
  SetLookupRunner([&runs](const CLookupWorker::Operation& op) {
    ++runs;
    RecordingProgress progress;
    CCancelToken cancel;
    return op(progress, cancel);
  });
  {
    CddbTestServer server(CddbTestServer::Mode::LineProtocol);
    UseServer(server);
    EXPECT_TRUE(ReadLocalCDDB(info));  // not found remotely: still true, defaults kept
    EXPECT_EQ(info.GetTitle(), GetString(3040));
  }
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  // The second server knows the disc, so this lookup fills the record from kEntry.
  server.matches[id] = {{"jazz", id, "x"}};
  server.entries["jazz " + id] = kEntry;
  UseServer(server);
  EXPECT_TRUE(ReadLocalCDDB(info));
  EXPECT_EQ(info.GetTitle(), "Batch Album");
  // Both reads started a remote lookup, including the first one, whose lookup found nothing.
  EXPECT_EQ(runs, 2);
  // Neither read left the disc in the batch file.
  EXPECT_EQ(Queue(), "");
  // Restores the default runner so no later lookup calls this lambda, whose captured counter no
  // longer exists after the test.
  SetLookupRunner({});
}

TEST_F(AlbumServicesTest, BatchRunStopsAtTheFirstDiscNotFound) {
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  server.matches[id] = {{"jazz", id, "x"}};
  server.entries["jazz " + id] = kEntry;
  UseServer(server);
  // A 99-track disc: starts 0 to 9800 in steps of 100 and a length of 3000 seconds.
  std::string ninetyNine = "0a0a0a0a 99";
  for (int i = 0; i < 99; ++i) ninetyNine += " " + std::to_string(i * 100);
  ninetyNine += " 3000\n";
  const std::string known = id + " 3 0 15000 30000 1200\n", unknown = "11111111 1 0 100\n";
  plym::CreateDirectories(config().GetCDDBPath());
  // Order matters: the known disc comes first, then the unknown one, then more copies of the known
  // disc around the 99-track line.
  WriteFile(CDdb::BatchFileName(), known + unknown + known + ninetyNine + known);

  RecordingProgress progress;
  EXPECT_EQ(ReadRemoteCDDBBatch(&progress, nullptr), 1);
  // The known disc was found (and every copy of its line went), the unknown one was tried, removed
  // and ended the run.
  EXPECT_EQ(Queue(), ninetyNine);
  CDInfo stored;
  SetAudioToc(stored, {0, 15000, 30000}, 89850);
  // The run wrote the fetched entry to the local store, so a fresh record finds it without a
  // server.
  ASSERT_TRUE(CDdb(&stored).QueryLocal());
  EXPECT_EQ(stored.GetTitle(), "Batch Album");

  EXPECT_EQ(ReadRemoteCDDBBatch(&progress, nullptr), 1);
  EXPECT_EQ(Queue(), "");  // 99 tracks: removed without a lookup

  WriteFile(CDdb::BatchFileName(), known);
  CCancelToken cancelled;
  // Cancelled before the run starts: it still returns 1 but removes nothing from the queue.
  cancelled.Cancel();
  EXPECT_EQ(ReadRemoteCDDBBatch(&progress, &cancelled), 1);
  EXPECT_EQ(Queue(), known);
}

TEST_F(AlbumServicesTest, WorkerReportsAndCancelEndsABlockedRead) {
  CddbTestServer server(CddbTestServer::Mode::Silent);
  UseServer(server);
  // A long time-out and a server that never answers keep the read blocked, so only Cancel can end
  // it.
  config().CDBBTimeOut = 600;
  std::atomic<int> statuses{0}, finished{0};
  CLookupWorker worker(
      [this](ILookupProgress& progress, CCancelToken& cancel) { return ReadRemoteCDDB(info, &progress, &cancel); },
      [&](CLookupWorker::Notice n, int) {
        if (n == CLookupWorker::Notice::StatusChanged) ++statuses;
        if (n == CLookupWorker::Notice::Finished) ++finished;
      });
  worker.Start();
  while (worker.GetStatus() != GetString(3145)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop above waits until the worker reports this status, so the cancel arrives while the
  // read is under way.
  worker.Cancel();
  EXPECT_TRUE(worker.WaitForClose());
  EXPECT_TRUE(worker.IsFinished());
  // The cancelled lookup yields 0, the finished notice arrives exactly once, and at least two
  // status changes were reported.
  EXPECT_EQ(worker.Result(), 0);
  EXPECT_EQ(finished, 1);
  EXPECT_GE(statuses, 2);
}

TEST(LookupLog, KeepsTheLast100LinesOrSo) {
  std::string shown;
  for (int i = 1; i <= 150; ++i) shown = AppendToLookupLog(shown, "line " + std::to_string(i) + "\r\n");
  size_t lines = 0;
  for (size_t p = shown.find("\r\n"); p != std::string::npos; p = shown.find("\r\n", p + 2)) ++lines;
  EXPECT_EQ(lines, 100u);
  EXPECT_EQ(shown.rfind("line 51\r\n", 0), 0u);
  EXPECT_EQ(shown.substr(shown.size() - 10), "line 150\r\n");
  // Appending nothing leaves the text unchanged.
  EXPECT_EQ(AppendToLookupLog("kept", ""), "kept");
}

TEST(MatchList, KeepsAtMost25WellFormedLines) {
  CMatchList list;
  // A line needs a category and a disc ID. "rock" and "rock 1234" are refused, which leaves the
  // third line as the first match.
  list.AddLine("rock");
  list.AddLine("rock 1234");
  list.AddLine("rock 12345678 Artist / Title with blanks");
  for (int i = 0; i < 30; ++i) list.AddLine("misc 0000000" + std::to_string(i % 10) + " t");
  list.AddLine(".");
  // The first accepted line plus 24 of the 30 misc lines reach the 25-line limit; the remaining
  // lines are dropped.
  ASSERT_EQ(list.Matches().size(), 25u);
  EXPECT_EQ(list.Matches()[0].category, "rock");
  EXPECT_EQ(list.Matches()[0].discId, "12345678");
  // Everything after the disc ID, blanks included, is the title.
  EXPECT_EQ(list.Matches()[0].title, "Artist / Title with blanks");
}

}  // namespace
