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
    SetAudioToc(info, {0, 15000}, 30000);
  }
  CDInfo info;
};

TEST_F(MusicBrainzTest, DiscIdIsTheHashOfTheTocText) {
  // One track from sector 0 to 14999: the hashed text is 01 01 00003B2E 00000096 and 98 zero offsets.
  CDInfo one;
  SetAudioToc(one, {0}, 15000);
  std::string id;
  ASSERT_TRUE(CMusicBrainz(&one).GenerateId(id));
  uint32_t offsets[99] = {150};
  EXPECT_EQ(id, MusicBrainzDiscId(1, 1, 0x3B2E, offsets));
  EXPECT_EQ(id.size(), 28u);
  EXPECT_EQ(id.back(), '-');
  offsets[1] = 1;
  EXPECT_NE(id, MusicBrainzDiscId(1, 1, 0x3B2E, offsets));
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
  } cases[] = {
      {"not JSON", "<html>", false, "no artist", "AudioTrack 02"},
      {"no releases", R"({"releases":[]})", false, "no artist", "AudioTrack 02"},
      {"no title", reply(R"({"media":[]})"), false, "no artist", "AudioTrack 02"},
      {"odd shapes", reply(R"({"title":"T","media":[5,{"track-count":"2","discs":[7],"tracks":[3]}]})"), false, "no artist",
       "AudioTrack 02"},
      {"credit from the recording", reply(R"({"title":"T","media":[{"track-count":2,"tracks":[)" + track1 + "," + track2 + "]}]}"),
       true, "Multiple artists CD", "Y & Z - B"},
      {"track without a title", reply(R"({"title":"T","media":[{"track-count":2,"tracks":[)" + track1 +
                                      R"(,{"artist-credit":[{"name":"X","artist":{"id":"x"}}]}]}]})"),
       false, "X", "AudioTrack 02"},
  };
  for (const Case& c : cases) {
    info.Init();
    EXPECT_EQ(CMusicBrainz(&info).CopyAllResults(c.json, "disc"), c.ok) << c.what;
    EXPECT_EQ(info.GetArtist(), c.artist) << c.what;
    EXPECT_EQ(info.GetTrackName(1), c.track2) << c.what;
  }
}

TEST_F(MusicBrainzTest, UnreachableServiceMarksTheTitle) {
  int port;
  { plym::test::LoopbackServer gone([](plym::test::LoopbackServer::Connection&) {}); port = gone.Port(); }
  config().MusicBrainzServer = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_FALSE(ReadFromMusicBrainz(info));
  EXPECT_EQ(info.GetTitle(), "Unknown CD for MusicBrainz and FreeDB");
  EXPECT_EQ(info.GetArtist(), GetString(3039));
}

}  // namespace
