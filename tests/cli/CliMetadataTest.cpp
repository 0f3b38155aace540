// plym-cli toc (MusicBrainz disc ID), lookup, save, submit, batch and sites against servers on
// 127.0.0.1 and a small disc image.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "demodisc/DiscImage.h"
#include "support/CddbTestServer.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackServer.h"
#include "support/MusicBrainzFixtures.h"
#include "support/TestSupport.h"

using plym::test::BinDir;
using plym::test::CddbTestServer;
using plym::test::LoopbackServer;
using plym::test::ReadFile;
using plym::test::RunProgram;
using plym::test::RunResult;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

namespace {

// Canned xmcd entry the CDDB servers return. Its frame offsets 150, 900 and 1650 are the image's
// track starts 0, 750 and 1500 plus the 150-sector lead-in. Its 32-second length is 2400 sectors
// at 75 per second. The remote-lookup tests check for DTITLE's album and TTITLE2's "Third" in the
// CLI output.
const char kEntry[] =
    "# xmcd\n#\n# Track frame offsets:\n#\t150\n#\t900\n#\t1650\n#\n# Disc length: 32 seconds\n#\n# Revision: 1\n"
    "DISCID=x\nDTITLE=Net Artist / Net Album\nDYEAR=2010\nDGENRE=Folk\nTTITLE0=First\nTTITLE1=Second\n"
    "TTITLE2=Third\nEXTD=\nPLAYORDER=\n";

// Fixture giving each test a fresh temp home directory holding a three-track all-silence cue
// image. Tests run the real plym-cli binary against that image and write its ini file directly.
class CliMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout.title = "";
    // Three tracks of 750, 750 and 900 sectors, 2400 in all. The batch test's queue line and
    // kEntry's offsets are built from these numbers, so changing them breaks those tests.
    for (int sectors : {750, 750, 900}) layout.tracks.push_back({sectors, plym::image::TrackContent::Silence, 0, "", ""});
    ASSERT_TRUE(plym::image::WriteCueImage(layout, dir / "disc.cue"));
  }
  RunResult Cli(std::vector<std::string> args, const std::string& input = "") {
    // Every run gets the temp dir as --home and the cue image as --drive. No test touches the
    // user's real settings or a physical drive.
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", dir.path(), "--drive", dir / "disc.cue"});
    return RunProgram(args, input);
  }
  // The settings for one remote site (protocol 0 = line protocol, 1 = HTTP), plus extra lines.
  void Settings(int port, int protocol, const std::string& general = "", const std::string& extra = "") {
    WriteFile(dir / "Plym Audio CD Ripper.ini",
              "[General]\n" + general + "CDDDEmailAddress=me@home.example\nLocalCDDBType=1\nCDBBTimeOut=5\n" +
                  "[CDDB Servers]\nNumSites=1\nActiveSite=0\nAddress0=127.0.0.1\nLocation0=test\nPath0=" +
                  (protocol == 1 ? "/~cddb/cddb.cgi" : "-") + "\nPort0=" + std::to_string(port) +
                  "\nProtocol0=" + std::to_string(protocol) + "\nEditable0=1\n" + extra);
  }
  // Reads the 8-character CDDB disc ID from `toc` output. 14 is the length of "CDDB disc ID: ". An
  // empty string means the label was missing, which callers catch by asserting a size of 8.
  std::string DiscId() {
    RunResult r = Cli({"toc"});
    size_t p = r.out.find("CDDB disc ID: ");
    return p == std::string::npos ? "" : r.out.substr(p + 14, 8);
  }
  ScopedTempDir dir;
  plym::image::DiscLayout layout;
};

// The MusicBrainz disc ID of an all-audio image, computed independently.
std::string MusicBrainzIdOf(const plym::image::DiscLayout& layout) {
  // The last start is taken as the lead-out, so it is left out of the offsets. If the starts are
  // 0, 750, 1500 and 2400, the offsets are 150, 900 and 1650 and the lead-out is 2550. Each value
  // is shifted by the 150-sector lead-in that the disc ID formula counts.
  std::vector<int32_t> starts = plym::image::TrackStarts(layout);
  std::vector<int> offsets;
  for (size_t k = 0; k + 1 < starts.size(); ++k) offsets.push_back(starts[k] + 150);
  return plym::test::ReferenceMusicBrainzId(1, int(offsets.size()), starts.back() + 150, offsets);
}

TEST_F(CliMetadataTest, TocPrintsTheMusicBrainzDiscId) {
  RunResult r = Cli({"toc"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string expected = MusicBrainzIdOf(layout);
  // A MusicBrainz disc ID is 28 characters, so any other length means the reference helper itself
  // went wrong.
  EXPECT_EQ(expected.size(), 28u);
  EXPECT_NE(r.out.find("MusicBrainz disc ID: " + expected + "\n"), std::string::npos) << r.out;
}

// Runs the same match through three transports. After each remote lookup, a local lookup must find
// the entry the remote one stored.
TEST_F(CliMetadataTest, RemoteLookupOverEveryTransportThenLocalLookup) {
  struct Case {
    const char* what;
    CddbTestServer::Mode mode;
    bool proxy;
  } cases[] = {{"line protocol", CddbTestServer::Mode::LineProtocol, false},
               {"HTTP gateway", CddbTestServer::Mode::Http, false},
               {"HTTP through a proxy", CddbTestServer::Mode::Http, true}};
  const std::string id = DiscId();
  ASSERT_EQ(id.size(), 8u);
  for (const Case& c : cases) {
    CddbTestServer server(c.mode);
    // One exact match keyed by the disc ID, so the CLI reads the entry without asking for a
    // choice. The entry key is "category discid", as the server expects from a read.
    server.matches[id] = {{"folk", id, "Net Artist / Net Album"}};
    server.entries["folk " + id] = kEntry;
    if (c.proxy)
      Settings(80, 1, "CDBBUseProxy=1\nCDDDProxyAddress=127.0.0.1\nCDBBProxyPort=" + std::to_string(server.Port()) + "\n");
    else
      Settings(server.Port(), c.mode == CddbTestServer::Mode::Http ? 1 : 0);
    if (c.proxy) {  // the site itself is never reached: its name only travels in the request
      std::string ini = ReadFile(dir / "Plym Audio CD Ripper.ini");
      ini.replace(ini.find("Address0=127.0.0.1"), 18, "Address0=cddb.example.invalid");
      WriteFile(dir / "Plym Audio CD Ripper.ini", ini);
    }
    RunResult r = Cli({"lookup", "--remote"});
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_NE(r.out.find("Artist: Net Artist\nTitle: Net Album\n"), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find("  Third\n"), std::string::npos) << c.what;
    // The protocol log on stderr must show the connection and the raw entry lines.
    EXPECT_NE(r.err.find("Opening Connection\n"), std::string::npos) << c.what;
    EXPECT_NE(r.err.find("TTITLE2=Third\n"), std::string::npos) << c.what;
    if (c.proxy) {
      server.WaitForConnections(3);  // an empty first connection, the query and the read
      bool viaProxy = false;
      for (const std::string& t : server.Transcripts())
        viaProxy = viaProxy || t.rfind("GET http://cddb.example.invalid/~cddb/cddb.cgi?cmd=", 0) == 0;
      EXPECT_TRUE(viaProxy);
    }

    RunResult local = Cli({"lookup", "--local"});
    EXPECT_EQ(local.exitCode, 0) << c.what << local.err;
    EXPECT_NE(local.out.find("Title: Net Album\n"), std::string::npos) << c.what;
    // Clearing the local store makes each case's local lookup depend on that case's own remote
    // lookup having saved the entry.
    std::filesystem::remove_all(dir / "LocalCDDB");
  }
}

TEST_F(CliMetadataTest, InexactMatchesAreListedAndChosen) {
  const std::string id = DiscId();
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  // Two inexact matches with different IDs. Only the second has an entry, so a read of the wrong
  // one would fail.
  server.matches[id] = {{"rock", "aaaaaaaa", "One / First"}, {"folk", "bbbbbbbb", "Two / Second"}};
  server.entries["folk bbbbbbbb"] = kEntry;
  Settings(server.Port(), 0);

  RunResult unchosen = Cli({"lookup", "--remote"});
  // With several matches, no terminal and no --choose, the CLI lists them on stderr, points to
  // --choose and exits 1.
  EXPECT_EQ(unchosen.exitCode, 1);
  EXPECT_NE(unchosen.err.find("  1) rock One / First aaaaaaaa\n  2) folk Two / Second bbbbbbbb\n"), std::string::npos)
      << unchosen.err;
  EXPECT_NE(unchosen.err.find("--choose"), std::string::npos);

  RunResult chosen = Cli({"lookup", "--remote", "--choose", "2"});
  EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
  EXPECT_NE(chosen.out.find("Title: Net Album\n"), std::string::npos);
  server.WaitForConnections(2);
  // Transcript 1 is the second connection, the --choose run. It must read the chosen category and
  // ID, not the first match.
  EXPECT_NE(server.Transcripts().at(1).find("cddb read folk bbbbbbbb\r\n"), std::string::npos);
}

TEST_F(CliMetadataTest, AutoConnectLooksUpWhatTheLocalStoreLacks) {
  const std::string id = DiscId();
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  server.matches[id] = {{"folk", id, "x"}};
  server.entries["folk " + id] = kEntry;
  // With auto-connect on, `info` falls back to a remote query when the local store has no entry.
  Settings(server.Port(), 0, "CDBBAutoConnect=1\n");
  RunResult r = Cli({"info"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Title: Net Album\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Start Remote Query\n"), std::string::npos) << r.err;  // shown like lookup --remote
  // An automatic lookup that succeeds leaves nothing in the batch queue file.
  EXPECT_FALSE(std::filesystem::exists(dir / "LocalCDDB/CDDB_Batch.txt"));
}

TEST_F(CliMetadataTest, ServerThatNeverAnswersTimesOut) {
  CddbTestServer server(CddbTestServer::Mode::Silent);
  Settings(server.Port(), 0, "CDBBTimeOut=1\n");
  RunResult r = Cli({"lookup", "--remote"});
  // The silent mode never answers, so with a 1-second time-out the lookup ends with exit code 3.
  // The album info is still printed with its default title.
  EXPECT_EQ(r.exitCode, 3);  // the server stayed silent: it could not be asked
  EXPECT_NE(r.err.find("The remote server didn't answer soon enough."), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Title: no title\n"), std::string::npos);
}

// A WS/2 server: answers the disc ID request with `json` and keeps the request.
class MusicBrainzServer {
 public:
  // Reads and ignores the request headers up to the blank line, then sends m_json with an exact
  // Content-Length and closes. m_json is declared before m_server, so it is initialized before the
  // server's constructor runs.
  explicit MusicBrainzServer(std::string json)
      : m_json(std::move(json)), m_server([this](LoopbackServer::Connection& c) {
          std::string line;
          while (c.ReadLine(line) && line != "\r\n") {
          }
          c.Send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(m_json.size()) + "\r\nConnection: close\r\n\r\n" + m_json);
        }) {}
  int Port() const { return m_server.Port(); }
  // Waits for the first connection and returns its transcript, the request the CLI sent.
  std::string Request() {
    m_server.WaitForConnections(1);
    return m_server.Transcripts().at(0);
  }

 private:
  std::string m_json;
  LoopbackServer m_server;
};

// `albumArtist` empty: a release without an artist credit of its own.
std::string Release(const std::string& discId, const std::vector<std::pair<std::string, std::string>>& trackArtists,
                    const std::pair<std::string, std::string>& albumArtist = {"a1", "Solo"}) {
  // Tracks are numbered from 1 and titled "Song N", each credited to its own artist.
  std::string tracks;
  for (size_t i = 0; i < trackArtists.size(); ++i) {
    if (i) tracks += ",";
    tracks += R"({"position":)" + std::to_string(i + 1) + R"(,"number":")" + std::to_string(i + 1) +
              R"(","title":"Song )" + std::to_string(i + 1) + R"(","artist-credit":[{"name":")" +
              trackArtists[i].second + R"(","joinphrase":"","artist":{"id":")" + trackArtists[i].first +
              R"(","name":")" + trackArtists[i].second + R"("}}]})";
  }
  // An empty artist ID drops the release's artist-credit key entirely. The trailing comma sits
  // inside the credit text, so the JSON stays valid either way.
  const std::string credit = albumArtist.first.empty()
                                 ? std::string()
                                 : R"("artist-credit":[{"name":")" + albumArtist.second + R"(","joinphrase":"","artist":{"id":")" +
                                       albumArtist.first + R"(","name":")" + albumArtist.second + R"("}}],)";
  // Medium 1 belongs to another disc and holds a single "Wrong" track. Only medium 2 lists this
  // disc ID, so the CLI must pick the medium by disc ID, not by position.
  return R"({"id":")" + discId + R"(","releases":[{"title":"MB Album",)" + credit +
         R"("media":[{"position":1,"track-count":1,"discs":[{"id":"other"}],"tracks":[{"position":1,"title":"Wrong","artist-credit":[]}]},)"
         R"({"position":2,"track-count":)" + std::to_string(trackArtists.size()) + R"(,"discs":[{"id":")" + discId +
         R"("}],"tracks":[)" + tracks + "]}]}]}";
}

TEST_F(CliMetadataTest, MusicBrainzLookupFillsTitleArtistAndTracks) {
  const std::string mbId = MusicBrainzIdOf(layout);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> artists;
    std::pair<std::string, std::string> albumArtist;
    std::string artistLine, track2;
  } cases[] = {
      {"one artist", {{"a1", "Solo"}, {"a1", "Solo"}, {"a1", "Solo"}}, {"a1", "Solo"}, "Artist: Solo\n", "  Song 2\n"},
      {"a guest on one track", {{"a1", "Solo"}, {"a2", "Guest"}, {"a1", "Solo"}}, {"a1", "Solo"}, "Artist: Solo\n",
       "  Guest - Song 2\n"},
      {"several artists, no album credit", {{"a1", "Solo"}, {"a2", "Guest"}, {"a1", "Solo"}}, {},
       "Artist: Multiple artists CD\n", "  Guest - Song 2\n"},
  };
  for (const Case& c : cases) {
    MusicBrainzServer server(Release(mbId, c.artists, c.albumArtist));
    WriteFile(dir / "Plym Audio CD Ripper.ini",
              "[MusicBrainz]\nMusicBrainzServer=http://127.0.0.1:" + std::to_string(server.Port()) + "/\n");
    RunResult r = Cli({"lookup", "--musicbrainz"});
    EXPECT_EQ(r.exitCode, 0) << c.what << r.err;
    EXPECT_NE(r.out.find("Title: MB Album\n"), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find(c.artistLine), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find(c.track2), std::string::npos) << c.what << r.out;
    const std::string request = server.Request();
    // The request line must be the WS/2 discid path with this exact inc list and JSON format. The
    // User-Agent is checked next.
    EXPECT_EQ(request.rfind("GET /ws/2/discid/" + mbId +
                                "?inc=recordings+artist-credits+labels+isrcs+release-groups&fmt=json HTTP/1.1\r\n",
                            0),
              0u)
        << request;
    EXPECT_NE(request.find("User-Agent: PlymAudioCDRipper/1.0.0.1 ( "), std::string::npos) << request;
  }
}

TEST_F(CliMetadataTest, UnknownMusicBrainzDiscLeavesTheAlbumAsItWas) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    std::string line;
    while (c.ReadLine(line) && line != "\r\n") {
    }
    // A 404 for the disc ID. The CLI exits 1 and prints the untouched defaults: no title, no
    // artist, and track names like "AudioTrack 02".
    c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  });
  WriteFile(dir / "Plym Audio CD Ripper.ini",
            "[MusicBrainz]\nMusicBrainzServer=http://127.0.0.1:" + std::to_string(server.Port()) + "\n");
  RunResult r = Cli({"lookup", "--musicbrainz"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Title: no title\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("The disc was not found in MusicBrainz."), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Artist: no artist\n"), std::string::npos);
  EXPECT_NE(r.out.find("  AudioTrack 02\n"), std::string::npos);
}

// Two releases hold the disc: an album of one artist, and a compilation of two media whose second
// medium is this disc. The user picks the compilation, keeps it, and rips: the files carry the
// compilation's tags and its front cover.
TEST_F(CliMetadataTest, MusicBrainzReleaseChoiceSaveAndRipWithCompleteTags) {
  // An empty JPEG is taken to mean ffmpeg is missing. Without ffmpeg, metaflac or ffprobe the test
  // skips rather than fails.
  const std::string jpeg = plym::test::MakeJpeg(40);
  if (jpeg.empty() || !plym::test::HaveProgram("metaflac") || !plym::test::HaveProgram("ffprobe"))
    GTEST_SKIP() << "ffmpeg, metaflac or ffprobe missing";
  using plym::test::Mbid;
  const std::string mbId = MusicBrainzIdOf(layout);
  const std::vector<plym::test::MbTrack> own = {{"One"}, {"Two"}, {"Three"}};
  // The single-artist album has one medium holding this disc. The compilation has two media and
  // this disc is the second, which yields "2 of 2". Its tracks 1 and 3 share an artist, and only
  // track 1 has an ISRC.
  plym::test::MbRelease album{Mbid(1), "Solo Album", Mbid(10), "Solo", "2003", "GB", "", "Label", "LBL 1", Mbid(20),
                              false, {{"CD", {mbId}, own}}};
  plym::test::MbRelease va{Mbid(2), "Summer Hits", plym::test::kVariousArtistsId, "Various Artists", "1999-07-01",
                           "DE", "", "Hit Records", "HIT 99", Mbid(21), true,
                           {{"CD", {"otherDiscIdxxxxxxxxxxxxxxxx-"}, own},
                            {"CD", {mbId}, {{"Sun", Mbid(31), "Anna", "DEAAA9900001"}, {"Sea", Mbid(32), "Ben"},
                                            {"Sand", Mbid(31), "Anna"}}}}};
  plym::test::HttpTestServer server;
  // The disc ID route answers with both releases. The cover archive reply points at the /img/va
  // image, and the route below serves it at the 250 size set in the ini.
  server.Route("/ws/2/discid/" + mbId, "200 OK", plym::test::MusicBrainzDiscReply(mbId, {album, va}));
  server.Route("/caa/release/" + Mbid(2), "200 OK", plym::test::CoverArtArchiveReply(Mbid(2), server.Url("/img/va")));
  server.Route("/img/va-250.jpg", "200 OK", jpeg);
  WriteFile(dir / "Plym Audio CD Ripper.ini", "[General]\nID3V2TrackNumber=1\n[MusicBrainz]\nMusicBrainzServer=" +
                                                  server.Url("") + "\nCoverArtServer=" + server.Url("/caa") +
                                                  "\nCoverArtSize=250\n");

  // Not on a terminal and no choice given: both are listed, none is taken.
  RunResult r = Cli({"lookup", "--musicbrainz"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("1) Solo Album | Solo | 2003 | GB | Label / LBL 1 | CD | 1 of 1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2) Summer Hits | Various Artists | 1999-07-01 | DE | Hit Records / HIT 99 | CD | 2 of 2"),
            std::string::npos)
      << r.err;

  // --choose 2 picks the compilation and --save keeps it. The later rips rely on that saved
  // choice, so this run must succeed.
  r = Cli({"lookup", "--musicbrainz", "--choose", "2", "--save"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Artist: Various Artists\nTitle: Summer Hits\nYear: 1999\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MusicBrainz release: " + Mbid(2) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Disc: 2 of 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Ben - Sea\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Cover: "), std::string::npos) << r.out;

  // --release names the release directly.
  r = Cli({"lookup", "--musicbrainz", "--release", Mbid(1)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Artist: Solo\n"), std::string::npos) << r.out;

  // The next rip uses the kept album.
  r = Cli({"rip", "--encoder", "17", "--output", dir / "flac"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> files = plym::test::FilesBelow(dir / "flac");
  std::string second;
  for (const std::string& f : files)
    if (f.find("Sea") != std::string::npos && f.size() > 5 && f.compare(f.size() - 5, 5, ".flac") == 0)
      second = dir / ("flac/" + f);
  ASSERT_FALSE(second.empty()) << r.out;
  // The cover is also written as cover.jpg beside the tracks, byte for byte equal to the served
  // JPEG.
  const std::string folder = second.substr(0, second.rfind('/') + 1);
  EXPECT_EQ(ReadFile(folder + "cover.jpg"), jpeg);
  RunResult tags = RunProgram({"metaflac", "--export-tags-to=-", second});
  // Checks a full set of Vorbis comments. Track artist and artist ID come from the track, and
  // album artist and album artist ID from the release. The track and disc counts and the full
  // release date are checked too.
  for (const std::string& line : std::vector<std::string>
       {"TITLE=Sea", "ARTIST=Ben", "ALBUM=Summer Hits", "ALBUMARTIST=Various Artists", "COMPILATION=1",
        "TRACKNUMBER=2", "TRACKTOTAL=3", "DISCNUMBER=2", "DISCTOTAL=2", "DATE=1999-07-01",
        std::string("MUSICBRAINZ_ALBUMID=") + Mbid(2), std::string("MUSICBRAINZ_ALBUMARTISTID=") + plym::test::kVariousArtistsId,
        std::string("MUSICBRAINZ_ARTISTID=") + Mbid(32), "MUSICBRAINZ_DISCID=" + mbId})
    EXPECT_NE(tags.out.find(line + "\n"), std::string::npos) << line << "\n" << tags.out;
  // The reply carries no genre, so no GENRE tag may be written.
  EXPECT_EQ(tags.out.find("GENRE="), std::string::npos) << tags.out;
  RunResult picture = RunProgram({"metaflac", "--list", "--block-type=PICTURE", second});
  EXPECT_NE(picture.out.find("type: 3 (Cover (front))"), std::string::npos) << picture.out;
  EXPECT_NE(picture.out.find("length: " + std::to_string(jpeg.size())), std::string::npos) << picture.out;

  // Encoder 0 is expected to produce an MP3. ffprobe lists the ID3 tags and the streams, and an
  // mjpeg stream means the cover is embedded.
  r = Cli({"rip", "--encoder", "0", "--tracks", "1", "--output", dir / "mp3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string mp3;
  for (const std::string& f : plym::test::FilesBelow(dir / "mp3"))
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".mp3") == 0) mp3 = dir / ("mp3/" + f);
  ASSERT_FALSE(mp3.empty());
  RunResult probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags:stream=codec_name", "-of",
                                "default=noprint_wrappers=1", mp3});
  for (const char* line : {"TAG:album_artist=Various Artists", "TAG:artist=Anna", "TAG:title=Sun", "TAG:disc=2/2",
                           "TAG:track=1/3", "TAG:compilation=1", "TAG:TSRC=DEAAA9900001", "codec_name=mjpeg"})
    EXPECT_NE(probe.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << probe.out;
}

TEST_F(CliMetadataTest, ARemoteLookupWithoutAnAddressSaysHowToSetIt) {
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  Settings(server.Port(), 0);
  // Clears the e-mail address through the CLI itself before the lookup.
  ASSERT_EQ(Cli({"config", "set", "General", "CDDDEmailAddress", ""}).exitCode, 0);
  RunResult r = Cli({"lookup", "--remote"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("needs your e-mail address"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("  plym-cli --home " + dir.path() + " config set General CDDDEmailAddress you@example.org\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Remote CDDB options menu"), std::string::npos) << r.err;
  // No connection reaches the server while the address is empty.
  EXPECT_EQ(server.Transcripts().size(), 0u) << "nothing is sent without an address";
  // The command it names works, and the lookup goes on.
  ASSERT_EQ(Cli({"config", "set", "General", "CDDDEmailAddress", "me@home.example"}).exitCode, 0);
  // A value that isn't an e-mail address is refused with exit code 2.
  EXPECT_EQ(Cli({"config", "set", "General", "CDDDEmailAddress", "nobody"}).exitCode, 2);
}

TEST_F(CliMetadataTest, SubmitChecksCompletenessFirst) {
  // Artist and title are given but no track names. The submit is refused with exit 1 before
  // anything is sent.
  RunResult r = Cli({"submit", "--test", "--artist", "Someone", "--title", "Something"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Please fill out all Track, Artist, and Track information"), std::string::npos) << r.err;
}

TEST_F(CliMetadataTest, SitesRefreshReplacesTheList) {
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  // One line in the server's sites format: host, protocol, port, path, coordinates and
  // description.
  server.sites = {"mirror.example cddbp 8880 - N000.00 W000.00 Mirror"};
  Settings(server.Port(), 0);
  RunResult r = Cli({"sites", "--refresh"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Entry 0 is expected to be the gnudb HTTP site. The server's mirror appears at index 2 and is
  // saved as Address2.
  EXPECT_NE(r.out.find("* 0  gnudb.gnudb.org http 80 /~cddb/cddb.cgi"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  2  mirror.example cddbp 8880 - (Mirror)\n"), std::string::npos) << r.out;
  EXPECT_NE(ReadFile(dir / "Plym Audio CD Ripper.ini").find("Address2=mirror.example"), std::string::npos);
}

TEST_F(CliMetadataTest, AFailedSitesRefreshKeepsTheSavedList) {
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  // One bad line makes the whole refresh fail. The good mirror line before it must not be saved
  // either.
  server.sites = {"mirror.example cddbp 8880 - N000.00 W000.00 Mirror", "not a site line"};
  Settings(server.Port(), 0);
  const std::string before = ReadFile(dir / "Plym Audio CD Ripper.ini");
  RunResult r = Cli({"sites", "--refresh"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Invalid Server Response: not a site line"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the current list is kept"), std::string::npos) << r.err;
  const std::string after = ReadFile(dir / "Plym Audio CD Ripper.ini");
  // The ini still has its single local site and no trace of the mirror.
  EXPECT_NE(after.find("NumSites=1\n"), std::string::npos) << after;
  EXPECT_NE(after.find("Address0=127.0.0.1\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("mirror.example"), std::string::npos) << after;
}

// A line-protocol server that answers the query with an endless match list, one line every half
// second: each line comes well within the time-out, only the whole exchange's deadline ends it.
void DripMatches(LoopbackServer::Connection& c) {
  // Greets, answers hello and proto, and ignores other lines until a query arrives. Twenty lines
  // at 500 ms take about 10 s, far past a 1-second time-out. A failed Send means the client hung
  // up and ends the handler.
  c.Send("201 drip CDDBP server ready\r\n");
  for (std::string line; c.ReadLine(line);) {
    if (line.rfind("cddb hello", 0) == 0) c.Send("200 hello and welcome\r\n");
    if (line.rfind("proto", 0) == 0) c.Send("201 OK, CDDB protocol level now: 6\r\n");
    if (line.rfind("cddb query", 0) != 0) continue;
    c.Send("211 close matches found\r\n");
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (!c.Send("rock 0000000" + std::to_string(i % 10) + " Some / Album\r\n")) return;
    }
    c.Send(".\r\n");
  }
}

TEST_F(CliMetadataTest, ADrippingServerEndsTheLookupAtTheDeadline) {
  LoopbackServer cddb(DripMatches);
  Settings(cddb.Port(), 0, "CDBBTimeOut=1\n");
  RunResult r = Cli({"lookup", "--remote"});
  // Only the deadline can end this, so no match list is ever offered for a choice.
  EXPECT_EQ(r.exitCode, 3);  // no complete answer within the time-out: the service could not be asked
  EXPECT_NE(r.err.find("The remote server didn't answer soon enough."), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("several matches"), std::string::npos) << r.err;

  // The same for MusicBrainz: the headers come at once, the body one byte at a time.
  LoopbackServer mb([](LoopbackServer::Connection& c) {
    std::string line;
    while (c.ReadLine(line) && line != "\r\n") {
    }
    // The headers announce 1000 bytes, but at most 30 single spaces follow, 300 ms apart. The body
    // can never be complete.
    c.Send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n");
    for (int i = 0; i < 30 && c.Send(" "); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  WriteFile(dir / "Plym Audio CD Ripper.ini", "[General]\nCDBBTimeOut=1\n[MusicBrainz]\nMusicBrainzServer=http://127.0.0.1:" +
                                                  std::to_string(mb.Port()) + "\n");
  r = Cli({"lookup", "--musicbrainz"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("MusicBrainz could not be asked: no complete reply within 2 s."), std::string::npos) << r.err;
}

TEST_F(CliMetadataTest, MusicBrainzFailuresSayWhatWentWrong) {
  const std::string good = Release(MusicBrainzIdOf(layout), {{"a1", "Solo"}, {"a1", "Solo"}, {"a1", "Solo"}});
  // Builds a full HTTP/1.1 reply with an exact Content-Length that closes the connection.
  auto http = [](const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  };
  const std::string busy = http("503 Service Unavailable", "busy");
  struct Case {
    const char* what;
    // The handler gives the n-th request the n-th reply. Once the list runs out, or for an empty
    // reply, nothing is sent.
    std::vector<std::string> replies;  // one per request; empty: hang up without a reply
    int exitCode;
    const char* message;
    size_t requests;
  } cases[] = {
      {"busy, then found", {busy, http("200 OK", good)}, 0, "", 2},
      {"busy twice", {busy, busy}, 1, "MusicBrainz is busy (HTTP 503, also when asked again); try again later.", 2},
      {"not found", {http("404 Not Found", "{}")}, 1, "The disc was not found in MusicBrainz.", 1},
      {"no releases", {http("200 OK", R"({"releases":[]})")}, 1, "The disc was not found in MusicBrainz.", 1},
      {"not JSON", {http("200 OK", "<html>")}, 1, "MusicBrainz sent a reply that is not JSON.", 1},
      {"server error", {http("500 Internal Server Error", "")}, 1, "MusicBrainz answered with HTTP status 500.", 1},
      {"dropped connection", {""}, 1, "MusicBrainz could not be asked: ", 1},
  };
  for (const Case& c : cases) {
    // Counts the requests served. It is atomic because the server's handler increments it while
    // the test reads it.
    std::atomic<size_t> served{0};
    LoopbackServer server([&](LoopbackServer::Connection& conn) {
      std::string line;
      while (conn.ReadLine(line) && line != "\r\n") {
      }
      const size_t n = served++;
      if (n < c.replies.size()) conn.Send(c.replies[n]);
    });
    WriteFile(dir / "Plym Audio CD Ripper.ini",
              "[MusicBrainz]\nMusicBrainzServer=http://127.0.0.1:" + std::to_string(server.Port()) + "\n");
    RunResult r = Cli({"lookup", "--musicbrainz"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << r.err;
    if (*c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << r.err;
    }
    if (c.exitCode == 0) {
      EXPECT_NE(r.out.find("Title: MB Album\n"), std::string::npos) << c.what << r.out;
    }
    // The request count shows that only a 503 leads to a second request.
    EXPECT_EQ(served.load(), c.requests) << c.what;
  }
}

TEST_F(CliMetadataTest, BatchExitsNonZeroWhenALookupFailed) {
  const std::string id = DiscId();
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  server.matches[id] = {{"folk", id, "x"}};
  server.entries["folk " + id] = kEntry;
  Settings(server.Port(), 0);
  // Batch queue lines are disc ID, track count, frame offsets and length in seconds. The known
  // line repeats the fixture's layout: offsets 0, 750 and 1500 and a length of 32 s, from 2400
  // sectors at 75 per second.
  std::filesystem::create_directories(dir / "LocalCDDB");
  const std::string known = id + " 3 0 750 1500 32\n", unknown = "11111111 1 0 100\n";
  struct Case {
    const char* what;
    std::string queue;
    int exitCode;
    const char* summary;
  } cases[] = {
      {"all found", known, 0, "1 disc(s) tried, 1 found, 0 still queued.\n"},
      {"one not found", unknown + known, 1, "1 disc(s) tried, 0 found, 1 still queued.\n"},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "LocalCDDB/CDDB_Batch.txt", c.queue);
    RunResult r = Cli({"batch"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << r.err;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << c.what << r.out;
    // The failure message naming 11111111 appears exactly when the exit code is 1.
    EXPECT_EQ(r.err.find("lookup of disc 11111111 failed") != std::string::npos, c.exitCode == 1) << c.what << r.err;
  }
}

TEST_F(CliMetadataTest, TestSubmissionLeavesTheSettingsAlone) {
  LoopbackServer gateway([](LoopbackServer::Connection& c) {
    std::string line;
    size_t length = 0;
    while (c.ReadLine(line) && line != "\r\n")
      if (line.rfind("Content-Length: ", 0) == 0) length = std::stoul(line.substr(16));
    c.ReadBytes(length);
    c.Send("HTTP/1.0 200 OK\r\n\r\n200 OK, submission has been received.\r\n");
  });
  // The site port is a dummy 1, since the submission goes via HTTP to CDDBHSubmitAddr, which
  // points at the gateway.
  Settings(1, 0, "CDDBSubmitVia=1\n", "[CDDB]\nCDDBHSubmitAddr=127.0.0.1:" + std::to_string(gateway.Port()) + "\n");
  RunResult r = Cli({"submit", "--test", "--artist", "A", "--title", "T", "--genre", "Folk", "--track", "1=One",
                     "--track", "2=Two", "--track", "3=Three"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(gateway.WaitForConnections(1));
  // --test must send Submit-Mode: test, yet leave no SubmitTestMode setting behind in the ini.
  EXPECT_NE(gateway.Transcripts()[0].find("Submit-Mode: test\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "Plym Audio CD Ripper.ini").find("SubmitTestMode"), std::string::npos);
}

TEST_F(CliMetadataTest, CtrlCEndsTheMatchChoiceOnATerminal) {
  const std::string id = DiscId();
  CddbTestServer server(CddbTestServer::Mode::LineProtocol);
  server.matches[id] = {{"rock", "aaaaaaaa", "One / First"}, {"folk", "bbbbbbbb", "Two / Second"}};
  server.entries["folk bbbbbbbb"] = kEntry;
  Settings(server.Port(), 0);

  // stdin is a terminal (the choice is asked), stderr a pipe the test reads.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const std::string cli = BinDir() + "/plym-cli", home = dir.path(), cue = dir / "disc.cue";
  const pid_t pid = fork();
  if (pid == 0) {
    // setsid followed by opening the slave without O_NOCTTY makes the pty the child's controlling
    // terminal. dup2 clears close-on-exec on the copies, so only fds 0, 1 and 2 reach the CLI.
    setsid();
    const int in = open(slave.c_str(), O_RDWR);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err[1], 2);
    execl(cli.c_str(), cli.c_str(), "--home", home.c_str(), "--drive", cue.c_str(), "lookup", "--remote",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Closing the parent's write end lets reads return 0 once the child exits. Without it, the drain
  // loop below would block forever.
  close(err[1]);
  std::string text;
  char buf[512];
  // Reads stderr until the "Choose 1-2" prompt appears, or until the pipe closes if it never does.
  for (ssize_t n; text.find("Choose 1-2") == std::string::npos && (n = read(err[0], buf, sizeof buf)) > 0;)
    text.append(buf, size_t(n));
  ASSERT_NE(text.find("Choose 1-2"), std::string::npos) << text;
  // SIGINT is sent while the CLI waits for input. It must then exit with 130, report "interrupted"
  // and store no entry under LocalCDDB/folk.
  kill(pid, SIGINT);
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(err[0]);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status << text;
  EXPECT_NE(text.find("interrupted"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(dir / "LocalCDDB/folk")) << text;
}

TEST_F(CliMetadataTest, RipReportsToTheStatusServer) {
  // The status listener only records everything until the CLI closes the connection.
  LoopbackServer status([](LoopbackServer::Connection& c) { c.ReadUntilClose(); });
  WriteFile(dir / "Plym Audio CD Ripper.ini", "[StatusNotification]\nUseStatusServer=1\nStatusServer=127.0.0.1\n"
                                              "StatusServerPort=" + std::to_string(status.Port()) + "\n");
  RunResult r = Cli({"rip", "--tracks", "1-2", "--wav", "--output", dir / "out"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(status.WaitForConnections(1));
  const std::string t = status.Transcripts()[0];
  EXPECT_EQ(t.rfind("Connect\r\nHostname: ", 0), 0u) << t;
  // Header fields whose values vary, such as the host name and the track count, are skipped. After
  // the AlbumStart block's blank-line terminator, the rest of the transcript must match exactly.
  const size_t album = t.find("\r\n\r\nAlbumStart\r\nArtist: no artist\r\nAlbum: no title\r\nTracks: ");
  ASSERT_NE(album, std::string::npos) << t;
  const std::string rest = t.substr(t.find("\r\n\r\n", album + 4) + 4);
  // One TrackStart/TrackFinish pair per ripped track, in order. Then the album finish and the
  // disconnect, each block ended by a blank line.
  EXPECT_EQ(rest, "TrackStart\r\nName: AudioTrack 01\r\nNumber: 1\r\n\r\nTrackFinish\r\nJitterErrors: 0\r\n\r\n"
                  "TrackStart\r\nName: AudioTrack 02\r\nNumber: 2\r\n\r\nTrackFinish\r\nJitterErrors: 0\r\n\r\n"
                  "AlbumFinish\r\nCompletion: OK\r\n\r\nDisconnect\r\n\r\n");
}

}  // namespace
