// The CD-Text reader on hand-made packs, and the pack builder checked by libcdio's own decoder.
#include <gtest/gtest.h>

#include <cdio/cdtext.h>

#include "disc/CDInfo.h"
#include "disc/CDTextPacks.h"
#include "disc/DiscTestSupport.h"

using namespace plym::test;

namespace {

// One pack as the test writes it: the pack type, the track number, up to 12 text bytes and the
// language block.
struct Pack {
  uint8_t type, track;
  std::string text;  // at most 12 bytes; the rest is zero
  uint8_t block = 0;
};

// Starts with a 4-byte header left at zero, then 18-byte packs. In each pack the sequence byte
// counts up from 0, byte 3 carries the block in its high four bits, and the last two bytes stay
// zero.
std::vector<uint8_t> Block(const std::vector<Pack>& packs) {
  std::vector<uint8_t> b = {0, 0, 0, 0};
  uint8_t seq = 0;
  for (const Pack& p : packs) {
    uint8_t raw[18] = {p.type, p.track, seq++, uint8_t(p.block << 4)};
    EXPECT_LE(p.text.size(), 12u) << "a pack holds 12 text bytes";
    for (size_t i = 0; i < 12 && i < p.text.size(); ++i) raw[4 + i] = uint8_t(p.text[i]);
    b.insert(b.end(), raw, raw + 18);
  }
  return b;
}

// A one-byte string holding a zero. A zero written inside a string literal would end the text when
// the literal is turned into std::string, so it is joined with + instead.
const std::string Z(1, '\0');

// Its TOC has three audio tracks. SetToc is followed by Init, the same order the tests here use
// before CD-Text is applied.
CDInfo TwoTrackRecord() {
  CDInfo info;
  info.SetToc(MakeToc({{1, false, 0}, {2, false, 1000}, {3, false, 2000}, {DR_TOC_LEADOUT, false, 3000}}));
  info.Init();
  return info;
}

TEST(CDTextReader, Cases) {
  struct Case {
    const char* name;
    std::vector<Pack> packs;
    bool found;
    std::string title, artist, track1, track2;
  };
  // The cases expect each string to be numbered by the pack that holds its terminating zero. The
  // first zero in a pack belongs to that pack's track number and each further zero to the next
  // track, so "Very long title" ends up as track 2.
  const Case cases[] = {
      // Each pack holds 12 text bytes; a string without its zero in them goes on in the next pack.
      {"titles back to back", {{0x80, 0, "Album" + Z + "Song A"}, {0x80, 1, Z + "Song B" + Z}}, true, "Album",
       "no artist", "Song A", "Song B"},
      {"performer after titles",
       {{0x80, 0, "Album" + Z + "Song A"}, {0x80, 1, Z}, {0x81, 0, "Group" + Z + "Band" + Z}}, true, "Album",
       "Group", "Band / Song A", "AudioTrack 02"},
      {"performer without titles", {{0x81, 1, "Band" + Z}}, true, "no title", "no artist",
       "Band / AudioTrack 01", "AudioTrack 02"},
      {"string split across packs", {{0x80, 0, "A" + Z + "Very long "}, {0x80, 2, "title" + Z}}, true, "A",
       "no artist", "AudioTrack 01", "Very long title"},
      {"an empty string counts", {{0x80, 0, "Al" + Z + Z + "Song B" + Z}}, true, "Al", "no artist",
       "AudioTrack 01", "Song B"},
      {"empty album title", {{0x80, 0, Z + "Song A" + Z + "Song"}, {0x80, 2, " B" + Z}}, true, "no title",
       "no artist", "Song A", "Song B"},
      {"control bytes and line breaks are removed", {{0x80, 0, "Al\nb" + Z + "A\x1B[2J" + Z}}, true, "Alb",
       "no artist", "A[2J", "AudioTrack 02"},
      {"other languages ignored", {{0x80, 0, "Album" + Z, 1}, {0x81, 0, "Artist" + Z, 3}}, false, "no title",
       "no artist", "AudioTrack 01", "AudioTrack 02"},
      {"song writer only", {{0x82, 0, "Writer" + Z}}, false, "no title", "no artist", "AudioTrack 01",
       "AudioTrack 02"},
      {"track number beyond the slots", {{0x80, 101, "Lost" + Z}}, true, "no title", "no artist",
       "AudioTrack 01", "AudioTrack 02"},
      {"ISO-8859-1 becomes UTF-8", {{0x80, 0, "\xDC" "ber" + Z + "Caf\xE9" + Z}}, true, "Über", "no artist",
       "Café", "AudioTrack 02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDInfo info = TwoTrackRecord();
    // The result is true once a title or performer pack of block 0 is read, even when its track
    // has no slot. Other blocks and the song-writer type alone give false.
    EXPECT_EQ(info.ApplyCDText(Block(c.packs)), c.found);
    EXPECT_EQ(info.GetTitle(), c.title);
    EXPECT_EQ(info.GetArtist(), c.artist);
    // Track names fall back to "AudioTrack NN" and take a track's performer as a "Performer / "
    // prefix.
    EXPECT_EQ(info.GetTrackName(0), c.track1);
    EXPECT_EQ(info.GetTrackName(1), c.track2);
  }
}

TEST(CDTextReader, ShortOrBrokenBlocks) {
  CDInfo info = TwoTrackRecord();
  EXPECT_FALSE(info.ApplyCDText({}));
  // Three bytes do not even hold the 4-byte header.
  EXPECT_FALSE(info.ApplyCDText({0, 0, 0}));
  std::vector<uint8_t> partial = Block({{0x80, 0, "Album" + Z}});
  partial.resize(partial.size() - 1);  // a cut pack is not read
  EXPECT_FALSE(info.ApplyCDText(partial));
}

TEST(CDTextPacks, LibcdioDecodesWhatWeBuild) {
  CDTextStrings s;
  s.lastTrack = 3;
  s.titles = {"An Album Title Longer Than One Pack", "One", "Twö", ""};
  s.performers = {"Performer", "", "", "Guest Star"};
  std::vector<uint8_t> block = EncodeCDTextPacks(s);
  ASSERT_GT(block.size(), 4u);
  ASSERT_EQ((block.size() - 4) % 18, 0u);
  // The first two bytes hold the big-endian length of the rest of the block, not counting those
  // two bytes.
  EXPECT_EQ(size_t(block[0] << 8 | block[1]) + 2, block.size());

  cdtext_t* text = cdtext_init();
  // libcdio is given the packs without the 4-byte header.
  ASSERT_EQ(cdtext_data_init(text, block.data() + 4, block.size() - 4), 0);
  auto get = [&](cdtext_field_t f, int t) {
    const char* v = cdtext_get_const(text, f, track_t(t));
    return std::string(v ? v : "");
  };
  EXPECT_EQ(get(CDTEXT_FIELD_TITLE, 0), s.titles[0]);
  EXPECT_EQ(get(CDTEXT_FIELD_TITLE, 1), "One");
  EXPECT_EQ(get(CDTEXT_FIELD_TITLE, 2), "Twö");
  EXPECT_EQ(get(CDTEXT_FIELD_PERFORMER, 0), "Performer");
  EXPECT_EQ(get(CDTEXT_FIELD_PERFORMER, 3), "Guest Star");
  cdtext_destroy(text);

  CDInfo info;
  info.SetToc(MakeToc({{1, false, 0}, {2, false, 10}, {3, false, 20}, {DR_TOC_LEADOUT, false, 30}}));
  info.Init();
  ASSERT_TRUE(info.ApplyCDText(block));
  EXPECT_EQ(info.GetTitle(), s.titles[0]);
  EXPECT_EQ(info.GetTrackName(1), "Twö");
  // Track 3 has an empty title but a performer, so its name is the default with the performer
  // prefix.
  EXPECT_EQ(info.GetTrackName(2), "Guest Star / AudioTrack 03");
}

TEST(CDTextPacks, NoTextNoBlock) {
  CDTextStrings s;
  s.lastTrack = 2;
  s.titles = {"", "", ""};
  // With every title empty and no performer, no pack is produced at all, not even a header.
  EXPECT_TRUE(EncodeCDTextPacks(s).empty());
}

}  // namespace
