#include <random>

#include "core/Language.h"
#include "metadata/CoverArt.h"
#include "metadata/MetaTestSupport.h"
#include "metadata/MusicBrainz.h"
#include "metadata/SavedRelease.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackServer.h"
#include "support/MusicBrainzFixtures.h"

using plym::test::SetAudioToc;

namespace {

class MusicBrainzTest : public plym::test::MetadataTest {
 protected:
  void SetUp() override {
    MetadataTest::SetUp();
    SetAudioToc(info, {0, 15000}, 30000);
  }
  CDInfo info;
};

TEST_F(MusicBrainzTest, DiscIdFollowsThePublishedComputation) {
  // Random tables of contents: any first track number, with and without a data track after the
  // audio (Enhanced CD: the data track is left out and the lead-out moves back by 11400).
  std::mt19937 random(20261213);
  for (int round = 0; round < 24; ++round) {
    const int first = round % 3 == 0 ? 1 + int(random() % 5) : 1;
    const int audio = 1 + int(random() % 15);
    const bool enhanced = round % 2 == 1;
    std::vector<DR_TocEntryData> toc;
    std::vector<int> offsets;
    uint32_t sector = round % 4 == 0 ? uint32_t(random() % 300) : 0;
    for (int k = 0; k < audio; ++k) {
      toc.push_back({sector, 0, uint8_t(first + k), {0, 0}});
      offsets.push_back(int(sector) + 150);
      sector += 4500 + uint32_t(random() % 30000);
    }
    int leadOut = int(sector) + 150;
    if (enhanced) {
      const uint32_t data = sector + 11400;
      toc.push_back({data, DR_TOC_FLAG_DATA, uint8_t(first + audio), {0, 0}});
      leadOut = int(data) + 150 - 11400;
      sector = data + 20000;
    }
    toc.push_back({sector, 0, kTocLeadOut, {0, 0}});
    CDInfo disc;
    disc.SetToc(toc);
    std::string id;
    ASSERT_TRUE(CMusicBrainz(&disc).GenerateId(id));
    EXPECT_EQ(id, plym::test::ReferenceMusicBrainzId(first, first + audio - 1, leadOut, offsets))
        << "round " << round << ": first " << first << ", " << audio << " audio tracks" << (enhanced ? " + data" : "");
    EXPECT_EQ(id.size(), 28u);
  }
}

TEST_F(MusicBrainzTest, MissingValuesFailTheCopy) {
  const std::string track1 = R"({"title":"A","artist-credit":[{"name":"X","artist":{"id":"x"}}]})";
  const std::string track2 = R"({"title":"B","recording":{"artist-credit":[{"name":"Y","joinphrase":" & ","artist":{"id":"y"}},{"name":"Z","artist":{"id":"z"}}]}})";
  auto reply = [](const std::string& release) { return R"({"releases":[)" + release + "]}"; };
  struct Case {
    const char* what;
    std::string json;
    bool ok;
    const char* artist;
    const char* track2;
    const char* artist2 = "";  // the second track's own artist
  } cases[] = {
      {"not JSON", "<html>", false, "no artist", "AudioTrack 02"},
      {"no releases", R"({"releases":[]})", false, "no artist", "AudioTrack 02"},
      {"no title", reply(R"({"media":[]})"), false, "no artist", "AudioTrack 02"},
      {"odd shapes", reply(R"({"title":"T","media":[5,{"track-count":"2","discs":[7],"tracks":[3]}]})"), false, "no artist",
       "AudioTrack 02"},
      {"credit from the recording", reply(R"({"title":"T","media":[{"track-count":2,"tracks":[)" + track1 + "," + track2 + "]}]}"),
       true, "Multiple artists CD", "B", "Y & Z"},
      {"track without a title (nothing is kept)", reply(R"({"title":"T","media":[{"track-count":2,"tracks":[)" + track1 +
                                      R"(,{"artist-credit":[{"name":"X","artist":{"id":"x"}}]}]}]})"),
       false, "no artist", "AudioTrack 02"},
  };
  for (const Case& c : cases) {
    info.Init();
    EXPECT_EQ(CMusicBrainz(&info).CopyAllResults(c.json, "disc"), c.ok) << c.what;
    EXPECT_EQ(info.GetArtist(), c.artist) << c.what;
    EXPECT_EQ(info.GetTrackName(1), c.track2) << c.what;
    EXPECT_EQ(info.GetTrackRelease(1).artist, c.artist2) << c.what;
  }
}

TEST_F(MusicBrainzTest, UnreachableServiceLeavesTheAlbumAsItWas) {
  int port;
  { plym::test::LoopbackServer gone([](plym::test::LoopbackServer::Connection&) {}); port = gone.Port(); }
  config().MusicBrainzServer = "http://127.0.0.1:" + std::to_string(port);
  info.SetTitle("Kept Title");
  std::string problem;
  EXPECT_FALSE(ReadFromMusicBrainz(info, nullptr, &problem));
  EXPECT_EQ(info.GetTitle(), "Kept Title");
  EXPECT_EQ(info.GetArtist(), GetString(3039));
  EXPECT_EQ(problem.rfind("MusicBrainz could not be asked: ", 0), 0u) << problem;
}

}  // namespace

namespace {

using plym::test::Mbid;
using plym::test::MbMedium;
using plym::test::MbRelease;
using plym::test::MbTrack;

// A three-track disc, a MusicBrainz server and a Cover Art Archive on 127.0.0.1.
class MusicBrainzReleasesTest : public plym::test::MetadataTest {
 protected:
  void SetUp() override {
    MetadataTest::SetUp();
    SetAudioToc(info, {0, 15000, 30000}, 42000);
    discId = MusicBrainzDiscId(info);
    config().MusicBrainzServer = server.Url("");
    config().Ini().SetValue("MusicBrainz", "CoverArtServer", server.Url("/caa"));
  }
  void Serve(const std::vector<MbRelease>& releases) {
    server.Route("/ws/2/discid/" + discId, "200 OK", plym::test::MusicBrainzDiscReply(discId, releases));
  }
  MbMedium Disc(const std::vector<MbTrack>& tracks) { return {"CD", {discId}, tracks}; }
  static MbMedium OtherDisc() { return {"CD", {"otherDiscIdxxxxxxxxxxxxxxxx-"}, {{"Bonus 1"}, {"Bonus 2"}}}; }

  CDInfo info;
  std::string discId;
  plym::test::HttpTestServer server;
};

TEST_F(MusicBrainzReleasesTest, EveryReleaseHoldingTheDiscIsOfferedAndTheChosenOneFillsTheAlbum) {
  const std::vector<MbTrack> tracks = {{"Morning", "", "", "GBAAA0100001"}, {"Noon", "", "", "GBAAA0100002"},
                                       {"Night", "", "", ""}};
  MbRelease first{Mbid(1), "Daylight", Mbid(10), "The Band", "2001-05-14", "GB", "5012345678900", "Plain Records",
                  "PLAIN 1", Mbid(20), true, {Disc(tracks)}};
  MbRelease deluxe{Mbid(2), "Daylight (Deluxe)", Mbid(10), "The Band", "2011-03-02", "US", "", "Bigger Records",
                   "BIG-22", Mbid(21), true, {Disc(tracks), OtherDisc()}};
  Serve({first, deluxe});
  ui->matchChoice = 1;
  std::string problem;
  ASSERT_TRUE(ReadFromMusicBrainz(info, nullptr, &problem)) << problem;

  ASSERT_EQ(ui->offered.size(), 2u);
  EXPECT_EQ(ui->offered[0], "Daylight\tThe Band\t2001-05-14\tGB\tPlain Records / PLAIN 1\tCD\t1 of 1");
  EXPECT_EQ(ui->offered[1], "Daylight (Deluxe)\tThe Band\t2011-03-02\tUS\tBigger Records / BIG-22\tCD\t1 of 2");
  EXPECT_EQ(info.GetTitle(), "Daylight (Deluxe)");
  EXPECT_EQ(info.GetArtist(), "The Band");
  EXPECT_EQ(info.GetYear(), "2011");
  EXPECT_EQ(info.GetTrackName(1), "Noon");
  const CAlbumRelease& r = info.GetRelease();
  EXPECT_EQ(r.releaseId, Mbid(2));
  EXPECT_EQ(r.releaseGroupId, Mbid(21));
  EXPECT_EQ(r.discId, discId);
  EXPECT_EQ(r.artistIds, std::vector<std::string>{Mbid(10)});
  EXPECT_EQ(r.date, "2011-03-02");
  EXPECT_EQ(r.discNumber, 1);
  EXPECT_EQ(r.discTotal, 2);
  EXPECT_EQ(r.label, "Bigger Records");
  EXPECT_EQ(r.catalogNumber, "BIG-22");
  EXPECT_FALSE(r.compilation);
  EXPECT_EQ(info.GetTrackRelease(0).isrc, "GBAAA0100001");
  EXPECT_EQ(info.GetTrackRelease(0).artist, "");  // the album artist's own track
  EXPECT_FALSE(info.GetTrackRelease(0).recordingId.empty());
  EXPECT_FALSE(info.GetTrackRelease(0).trackId.empty());

  // A wanted release is taken without asking; one that does not hold the disc is an error that
  // leaves the album as it was.
  ui->offered.clear();
  CDInfo again = info;
  ASSERT_TRUE(ReadFromMusicBrainz(again, nullptr, &problem, Mbid(1)));
  EXPECT_TRUE(ui->offered.empty());
  EXPECT_EQ(again.GetTitle(), "Daylight");
  EXPECT_EQ(again.GetRelease().discTotal, 1);
  EXPECT_FALSE(ReadFromMusicBrainz(again, nullptr, &problem, Mbid(99)));
  EXPECT_EQ(again.GetTitle(), "Daylight");
  EXPECT_NE(problem.find("does not hold this disc"), std::string::npos) << problem;

  // Cancel in the choice: nothing changes.
  ui->matchChoice = -1;
  EXPECT_FALSE(ReadFromMusicBrainz(again, nullptr, &problem));
  EXPECT_EQ(again.GetTitle(), "Daylight");
}

TEST_F(MusicBrainzReleasesTest, ACompilationKeepsTheAlbumArtistAndEachTracksArtist) {
  MbRelease va{Mbid(3), "Summer Hits", plym::test::kVariousArtistsId, "Various Artists", "1999", "DE", "", "", "",
               Mbid(22), true,
               {OtherDisc(), Disc({{"Sun", Mbid(31), "Anna"}, {"Sea", Mbid(32), "Ben & Co"}, {"Sand", Mbid(31), "Anna"}})}};
  Serve({va});
  ASSERT_TRUE(ReadFromMusicBrainz(info));
  EXPECT_TRUE(ui->offered.empty());  // one candidate: not asked
  EXPECT_EQ(info.GetArtist(), "Various Artists");
  EXPECT_EQ(info.GetTrackName(1), "Sea");
  EXPECT_EQ(info.GetTrackRelease(1).artist, "Ben & Co");
  EXPECT_EQ(info.GetTrackRelease(1).artistIds, std::vector<std::string>{Mbid(32)});
  EXPECT_EQ(info.GetTrackRelease(2).artist, "Anna");
  const CAlbumRelease& r = info.GetRelease();
  EXPECT_TRUE(r.compilation);
  EXPECT_EQ(r.discNumber, 2);  // the disc is the release's second medium
  EXPECT_EQ(r.discTotal, 2);
  EXPECT_EQ(info.GetYear(), "1999");
}

TEST_F(MusicBrainzReleasesTest, TheFrontCoverIsFetchedOnceInTheConfiguredSize) {
  const std::string jpeg = plym::test::MakeJpeg(32);
  if (jpeg.empty()) GTEST_SKIP() << "ffmpeg is missing";
  const std::string release = Mbid(4);
  server.Route("/caa/release/" + release, "200 OK", plym::test::CoverArtArchiveReply(release, server.Url("/img/front")));
  // The archive sends clients on to where the files lie.
  server.Route("/img/front-250.jpg", "307 Temporary Redirect", "", "Location: " + server.Url("/files/front-250.jpg") + "\r\n");
  server.Route("/files/front-250.jpg", "200 OK", jpeg);
  server.Route("/img/front.jpg", "200 OK", "<html>not an image</html>");
  struct Case {
    const char* what;
    int size;
    bool ok;
    const char* problem;
  } cases[] = {
      {"thumbnail through a redirect", 250, true, ""},
      {"the original, which is no image", 0, false, "neither a JPEG nor a PNG"},
  };
  for (const Case& c : cases) {
    config().Ini().SetValue("MusicBrainz", "CoverArtSize", c.size);
    std::string file, problem;
    EXPECT_EQ(FetchFrontCover(release, nullptr, file, problem), c.ok) << c.what << ": " << problem;
    if (c.ok) {
      EXPECT_EQ(plym::test::ReadFile(file), jpeg) << c.what;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
  }
  // A second fetch comes from the cache.
  config().Ini().SetValue("MusicBrainz", "CoverArtSize", 250);
  const size_t asked = server.Requests().size();
  std::string file, problem;
  ASSERT_TRUE(FetchFrontCover(release, nullptr, file, problem));
  EXPECT_EQ(server.Requests().size(), asked);
  // Identifiers that are not MusicBrainz identifiers never reach a URL or a file name.
  EXPECT_FALSE(FetchFrontCover("../../etc/passwd", nullptr, file, problem));
  EXPECT_EQ(server.Requests().size(), asked);
}

TEST_F(MusicBrainzReleasesTest, TheSavedReleaseComesBackWithTheDisc) {
  MbRelease va{Mbid(5), "Summer Hits", plym::test::kVariousArtistsId, "Various Artists", "1999-07-01", "DE", "", "",
               "", Mbid(23), false, {Disc({{"Sun", Mbid(31), "Anna"}, {"Sea", Mbid(32), "Ben"}, {"Sand", Mbid(31), "Anna"}})}};
  Serve({va});
  ASSERT_TRUE(ReadFromMusicBrainz(info));
  info.SetCoverFile("/covers/summer.jpg");
  ASSERT_TRUE(SaveRelease(info));

  CDInfo fresh;
  SetAudioToc(fresh, {0, 15000, 30000}, 42000);
  ASSERT_TRUE(ReadSavedRelease(fresh, true));
  EXPECT_EQ(fresh.GetTitle(), "Summer Hits");
  EXPECT_EQ(fresh.GetArtist(), "Various Artists");
  EXPECT_EQ(fresh.GetTrackName(2), "Sand");
  EXPECT_EQ(fresh.GetTrackRelease(1).artist, "Ben");
  EXPECT_EQ(fresh.GetTrackRelease(1).recordingId, info.GetTrackRelease(1).recordingId);
  EXPECT_EQ(fresh.GetRelease().releaseId, Mbid(5));
  EXPECT_EQ(fresh.GetRelease().date, "1999-07-01");
  EXPECT_TRUE(fresh.GetRelease().compilation);
  EXPECT_EQ(fresh.GetRelease().coverFile, "/covers/summer.jpg");

  // Another source's names stay; the identifiers are added.
  CDInfo named;
  SetAudioToc(named, {0, 15000, 30000}, 42000);
  named.SetTitle("My Own Title");
  ASSERT_TRUE(ReadSavedRelease(named, false));
  EXPECT_EQ(named.GetTitle(), "My Own Title");
  EXPECT_EQ(named.GetRelease().releaseId, Mbid(5));
}

}  // namespace
