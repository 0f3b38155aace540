/*
 * Checks the MusicBrainz lookup in three ways. The disc id from random tables of contents is
 * compared with a reference computation. JSON replies of several broken shapes go through
 * CopyAllResults, which must report failure and leave the album fields as Init set them. An
 * unreachable server must leave the title alone and return a problem message. SetUp gives every
 * test a two-track audio disc before it runs.
 */
#include <random>

#include "core/Language.h"
#include "metadata/MusicBrainz.h"
#include "metadata/MetaTestSupport.h"
#include "support/LoopbackServer.h"

using plym::test::SetAudioToc;

namespace {

class MusicBrainzTest : public plym::test::MetadataTest {
 protected:
  void SetUp() override {
    MetadataTest::SetUp();
    // Two audio tracks start at sectors 0 and 15000, so GetTrackName(1) below names an existing
    // second track.
    SetAudioToc(info, {0, 15000}, 30000);
  }
  CDInfo info;
};

TEST_F(MusicBrainzTest, DiscIdFollowsThePublishedComputation) {
  // Random tables of contents: any first track number, with and without a data track after the
  // audio (Enhanced CD: the data track is left out and the lead-out moves back by 11400).
  std::mt19937 random(20261213);
  for (int round = 0; round < 24; ++round) {
    // Every third round starts numbering at 1 to 5, so the id cannot assume that the first track
    // is number 1.
    const int first = round % 3 == 0 ? 1 + int(random() % 5) : 1;
    const int audio = 1 + int(random() % 15);
    const bool enhanced = round % 2 == 1;
    std::vector<DR_TocEntryData> toc;
    std::vector<int> offsets;
    // Every fourth round puts the first track up to 299 sectors in, instead of at sector 0.
    uint32_t sector = round % 4 == 0 ? uint32_t(random() % 300) : 0;
    for (int k = 0; k < audio; ++k) {
      toc.push_back({sector, 0, uint8_t(first + k), {0, 0}});
      // The reference takes offsets with the 150-sector pregap added, so a track at sector 0 is
      // passed as 150.
      offsets.push_back(int(sector) + 150);
      // Each track is at least 4500 sectors long, so offsets strictly increase.
      sector += 4500 + uint32_t(random() % 30000);
    }
    int leadOut = int(sector) + 150;
    if (enhanced) {
      const uint32_t data = sector + 11400;
      toc.push_back({data, DR_TOC_FLAG_DATA, uint8_t(first + audio), {0, 0}});
      // This gives data + 150 - 11400 = sector + 150, the same lead-out as a disc without the data
      // track, so an Enhanced CD must yield the id of its audio part alone.
      leadOut = int(data) + 150 - 11400;
      // The real lead-out lies 20000 sectors past the data track, so a wrong lead-out would change
      // the id.
      sector = data + 20000;
    }
    toc.push_back({sector, 0, kTocLeadOut, {0, 0}});
    CDInfo disc;
    disc.SetToc(toc);
    std::string id;
    ASSERT_TRUE(CMusicBrainz(&disc).GenerateId(id));
    // The last track number counts only audio tracks, so the data track stays out of the expected
    // id.
    EXPECT_EQ(id, plym::test::ReferenceMusicBrainzId(first, first + audio - 1, leadOut, offsets))
        << "round " << round << ": first " << first << ", " << audio << " audio tracks" << (enhanced ? " + data" : "");
    // A Base64 form of a SHA-1 digest is 28 characters long, padding included.
    EXPECT_EQ(id.size(), 28u);
  }
}

TEST_F(MusicBrainzTest, MissingValuesFailTheCopy) {
  const std::string track1 = R"({"title":"A","artist-credit":[{"name":"X","artist":{"id":"x"}}]})";
  // Track 2 has its credit only under "recording", and the joinphrase should turn it into "Y & Z".
  const std::string track2 = R"({"title":"B","recording":{"artist-credit":[{"name":"Y","joinphrase":" & ","artist":{"id":"y"}},{"name":"Z","artist":{"id":"z"}}]}})";
  auto reply = [](const std::string& release) { return R"({"releases":[)" + release + "]}"; };
  struct Case {
    const char* what;
    std::string json;
    bool ok;
    const char* artist;
    const char* track2;
  } cases[] = {
      {"not JSON", "<html>", false, "no artist", "AudioTrack 02"},
      {"no releases", R"({"releases":[]})", false, "no artist", "AudioTrack 02"},
      {"no title", reply(R"({"media":[]})"), false, "no artist", "AudioTrack 02"},
      {"odd shapes", reply(R"({"title":"T","media":[5,{"track-count":"2","discs":[7],"tracks":[3]}]})"), false, "no artist",
       "AudioTrack 02"},
      {"credit from the recording", reply(R"({"title":"T","media":[{"track-count":2,"tracks":[)" + track1 + "," + track2 + "]}]}"),
       true, "Multiple artists CD", "Y & Z - B"},
      {"track without a title (nothing is kept)", reply(R"({"title":"T","media":[{"track-count":2,"tracks":[)" + track1 +
                                      R"(,{"artist-credit":[{"name":"X","artist":{"id":"x"}}]}]}]})"),
       false, "no artist", "AudioTrack 02"},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh defaults, so a successful copy cannot make a later failing case
    // look right.
    info.Init();
    EXPECT_EQ(CMusicBrainz(&info).CopyAllResults(c.json, "disc"), c.ok) << c.what;
    EXPECT_EQ(info.GetArtist(), c.artist) << c.what;
    EXPECT_EQ(info.GetTrackName(1), c.track2) << c.what;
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
  // The artist must still equal this localized default, so the failed lookup wrote no artist
  // either.
  EXPECT_EQ(info.GetArtist(), GetString(3039));
  // Calling rfind at position 0 turns this into a prefix test on the problem text.
  EXPECT_EQ(problem.rfind("MusicBrainz could not be asked: ", 0), 0u) << problem;
}

}  // namespace
