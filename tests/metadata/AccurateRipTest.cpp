/*
 * Checks the AccurateRip support: disc IDs and database paths computed from a table of contents,
 * parsing of dBAR replies and drive offset lists, verdicts for ripped track checksums, and the
 * HTTP lookup with its on-disk copy. Chunk and PutLe32 build dBAR bytes by hand, so the parser
 * gets exactly the layout it expects. The lookup fixture points the configured server at a local
 * HTTP test server before each test, and every lookup test depends on that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Paths.h"
#include "metadata/AccurateRip.h"
#include "metadata/AccurateRipLookup.h"
#include "metadata/MetaTestSupport.h"
#include "support/AccurateRipReference.h"
#include "support/HttpTestServer.h"

namespace {

using namespace plym::test;

// Appends v as four bytes, least significant first. Every integer in dBAR chunks and drive-offset
// records uses this byte order.
void PutLe32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}

// One dBAR chunk as the database serves it.
std::string Chunk(const AccurateRipDiscIds& ids, const std::vector<AccurateRipEntry>& tracks) {
  // Layout is one count byte, three 32-bit IDs, then nine bytes per track (confidence, CRC,
  // frame-450 CRC). A chunk with n tracks is therefore 13 + 9n bytes.
  std::string b;
  // The count is a single byte, so more than 255 entries would wrap.
  b += char(tracks.size());
  PutLe32(b, ids.id1);
  PutLe32(b, ids.id2);
  PutLe32(b, ids.cddbId);
  for (const AccurateRipEntry& e : tracks) {
    b += char(e.confidence);
    PutLe32(b, e.crc);
    PutLe32(b, e.frame450Crc);
  }
  return b;
}

TEST(AccurateRipIds, SumTheAudioTrackOffsetsAndTheLeadOut) {
  // Three audio tracks at 0, 15000 and 30000, lead-out 45000.
  AccurateRipDiscIds ids = AccurateRipIdsOf({{1, 0, true}, {2, 15000, true}, {3, 30000, true}}, 45000, 0x1f02a203);
  // id1 sums each audio track's start and the lead-out: 0 + 15000 + 30000 + 45000 = 90000, which
  // is 0x15f90 in the path below.
  EXPECT_EQ(ids.id1, 0u + 15000 + 30000 + 45000);
  // id2 weights each offset by its position, and an offset of 0 counts as 1. The lead-out takes
  // position 4: 1 + 30000 + 90000 + 180000 = 300001, or 0x493e1.
  EXPECT_EQ(ids.id2, 1u * 1 + 15000u * 2 + 30000u * 3 + 45000u * 4);
  EXPECT_EQ(ids.trackCount, 3);
  // The three folders are the last three hex digits of id1 read from the end (0, 9, f). The name
  // carries the track count, id1, id2 and the CDDB ID.
  EXPECT_EQ(AccurateRipDbarPath(ids), "0/9/f/dBAR-003-00015f90-000493e1-1f02a203.bin");

}

TEST(AccurateRipDatabase, DiscIdsOfDiscsWithDataTracks) {
  // The published path of a real enhanced CD, and the published formula (written independently in
  // the test support) on a disc whose data track comes first.
  std::vector<ReferenceTocTrack> mixed = {{1, 0, true}, {2, 20000, false}, {3, 35000, false}};
  struct Case {
    const char* name;
    std::vector<ReferenceTocTrack> tracks;
    uint32_t leadOut, cddbId;
    std::string path;
  };
  // Reference tracks flag data tracks while lookup tracks flag audio ones, hence the negation when
  // converting.
  for (const Case& c : {Case{"enhanced", EnhancedCdExample(), kEnhancedCdLeadOut, kEnhancedCdCddbId, kEnhancedCdDbarPath},
                        Case{"data first", mixed, 50000, 0x0a029c03, ReferenceDbarPath(mixed, 50000, 0x0a029c03)}}) {
    SCOPED_TRACE(c.name);
    std::vector<AccurateRipTocTrack> tracks;
    for (const ReferenceTocTrack& t : c.tracks) tracks.push_back({t.number, t.start, !t.data});
    EXPECT_EQ(AccurateRipDbarPath(AccurateRipIdsOf(tracks, c.leadOut, c.cddbId)), c.path);
  }
}

TEST(AccurateRipDatabase, VerdictsFromTheSubmissions) {
  // Fields in order: id1, id2, CDDB ID, track count.
  const AccurateRipDiscIds ids{0x00015f90, 0x00041eb1, 0x1f02a203, 2};
  AccurateRipDiscIds other = ids;
  // other differs only in id2, so its chunk must not count even though id1 and the CDDB ID match.
  other.id2 += 1;
  std::string dbar = Chunk(ids, {{12, 0xAAAA0001, 7}, {3, 0xBBBB0002, 8}}) +   // a v1 pressing
                     Chunk(ids, {{20, 0xCCCC0001, 7}, {0, 0xDDDD0002, 8}}) +   // a v2 one
                     Chunk(other, {{99, 0x11111111, 0}, {99, 0x22222222, 0}});  // another disc
  std::string error;
  // Three chunks of two tracks each make 3 × (13 + 18) = 93 bytes, parsed into one entry per
  // chunk.
  auto db = ParseDbar(dbar, error);
  ASSERT_TRUE(db) << error;
  ASSERT_EQ(db->size(), 3u);
  EXPECT_EQ((*db)[0].tracks[1].frame450Crc, 8u);

  struct Case {
    int index;
    uint32_t v1, v2;
    std::string text;
    int version;
  } cases[] = {
      {0, 0xAAAA0001, 0xFFFF0000, "accurately ripped (confidence 12)", 1},
      {0, 0x00000000, 0xCCCC0001, "accurately ripped (confidence 20)", 2},
      {0, 0xAAAA0001, 0xCCCC0001, "accurately ripped (confidence 20)", 2},  // the higher confidence
      {0, 0x11111111, 0x22222222, "mismatch", 0},  // values of another disc do not count
      {1, 0xDDDD0002, 0xDDDD0002, "mismatch", 0},  // a confidence of 0 is no submission
      {1, 0xBBBB0002, 0, "accurately ripped (confidence 3)", 1},
      {2, 1, 2, "not present", 0},  // no such track
  };
  for (const Case& c : cases) {
    // Both checksums are compared with the track at index in every chunk whose IDs equal ids. When
    // both match, the submission with the higher confidence sets the text and the version.
    AccurateRipVerdict v = VerdictOf(*db, ids, c.index, c.v1, c.v2);
    EXPECT_EQ(VerdictText(v), c.text) << c.index << " " << std::hex << c.v1;
    EXPECT_EQ(v.version, c.version);
  }
  // With no parsed chunks at all, any track is reported as not present.
  EXPECT_EQ(VerdictText(VerdictOf({}, ids, 0, 1, 2)), "not present");
}

TEST(AccurateRipDatabase, BrokenRepliesAreRefusedWithAReason) {
  const AccurateRipDiscIds ids{1, 2, 3, 2};
  // 13 + 2 × 9 = 31 bytes, the base for the cut and padded variants below.
  const std::string good = Chunk(ids, {{1, 2, 3}, {4, 5, 6}});
  struct Case {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {good.substr(0, 10), "incomplete chunk header"},
      {good.substr(0, good.size() - 1), "ends early"},
      {good + std::string(1, '\xFF') + std::string(12, 'x'), "ends early"},  // claims 255 tracks
      {std::string(13, '\0'), "no tracks"},
      {"<html><body>Not Found</body></html>", "ends early"},
  };
  // Each broken reply must fail and leave a reason naming the problem. The HTML page fails because
  // its first byte is read as a track count that the rest cannot fill.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseDbar(c.bytes, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::string error;
  // An empty reply is not an error: it parses to a list with no chunks.
  auto empty = ParseDbar("", error);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(DriveOffsets, ParsedAndMatchedByVendorAndModel) {
  // Builds one 69-byte record: a signed 16-bit little-endian offset, a 32-byte zero-padded name of
  // the form "vendor - model", a 32-bit submission count and 31 bytes of padding.
  auto record = [](int offset, const std::string& name, uint32_t count) {
    std::string b;
    b += char(offset & 0xFF);
    b += char((offset >> 8) & 0xFF);
    std::string padded = name;
    padded.resize(32, '\0');
    b += padded;
    PutLe32(b, count);
    b += std::string(31, '\0');
    return b;
  };
  std::string list = record(6, "PLEXTOR - DVDR   PX-716A", 1234) + record(-472, "HL-DT-ST - DVDRAM GH24NSD1", 88);
  std::string error;
  auto offsets = ParseDriveOffsets(list, error);
  ASSERT_TRUE(offsets) << error;
  ASSERT_EQ(offsets->size(), 2u);
  // Vendor and model are matched separately. The lookup of the first record below shows the vendor
  // compared without regard to case and a run of blanks in the model matching one blank.
  auto found = FindDriveOffset(*offsets, "HL-DT-ST", "DVDRAM GH24NSD1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->offset, -472);
  EXPECT_EQ(found->submissions, 88u);
  EXPECT_EQ(FindDriveOffset(*offsets, "plextor", "DVDR PX-716A")->offset, 6);
  EXPECT_FALSE(FindDriveOffset(*offsets, "PLEXTOR", "PX-W4012A"));
  // An empty vendor and model match nothing rather than the first record.
  EXPECT_FALSE(FindDriveOffset(*offsets, "", ""));
  // A drive's inquiry text, with and without its revision.
  EXPECT_EQ(FindDriveOffsetForInquiry(*offsets, "PLEXTOR DVDR   PX-716A 1.11")->offset, 6);
  // Inquiry text without a revision matches too. The next line is text that names no known drive.
  EXPECT_EQ(FindDriveOffsetForInquiry(*offsets, "HL-DT-ST DVDRAM GH24NSD1")->offset, -472);
  EXPECT_FALSE(FindDriveOffsetForInquiry(*offsets, "Disc image /tmp/a.cue"));
  // Dropping the first byte leaves 137 bytes, which is not a whole number of records and shifts
  // every field, so the list is refused.
  EXPECT_FALSE(ParseDriveOffsets(list.substr(1), error));
}

}  // namespace

namespace {

// The fixture is a two-track audio disc (starts 0 and 15000, lead-out 30000) whose IDs come from
// the CD record. Its AccurateRip server is the local test server's /ar/ prefix.
class AccurateRipLookupTest : public plym::test::MetadataTest {
 protected:
  void SetUp() override {
    MetadataTest::SetUp();
    plym::test::SetAudioToc(info, {0, 15000}, 30000);
    // Must follow SetAudioToc, since the IDs are derived from the table of contents just set.
    ids = AccurateRipIdsOf(info);
    config().AccurateRipServer = server.Url("/ar/");
  }
  CDInfo info;
  AccurateRipDiscIds ids;
  plym::test::HttpTestServer server;
};

TEST_F(AccurateRipLookupTest, FetchesTheDiscsFileAndKeepsACopy) {
  EXPECT_EQ(ids.trackCount, 2);
  // The CDDB part of the IDs is the record's own disc ID.
  EXPECT_EQ(ids.cddbId, info.GetDiscID());
  const std::string dbar = Chunk(ids, {{5, 0x1111, 0}, {5, 0x2222, 0}});
  server.Serve("200 OK", dbar);
  AccurateRipLookupResult found = LookupAccurateRip(ids);
  ASSERT_EQ(found.status, AccurateRipLookupResult::Found) << found.message;
  ASSERT_EQ(found.submissions.size(), 1u);
  // The request path is the server prefix followed by the same relative dBAR path used for the
  // cache.
  EXPECT_EQ(server.Requests().at(0), "GET /ar/" + AccurateRipDbarPath(ids) + " HTTP/1.1");
  std::string kept;
  // The cache mirrors the database layout below AccurateRipCacheDir and holds the reply byte for
  // byte.
  ASSERT_TRUE(plym::ReadWholeFile(AccurateRipCacheDir() + AccurateRipDbarPath(ids), kept));
  EXPECT_EQ(kept, dbar);

  // A second lookup the same day answers from the copy without asking.
  server.Serve("500 Oops", "");
  // The 500 answer would fail the lookup if the server were asked. Found together with a single
  // recorded request therefore shows the server was not contacted.
  AccurateRipLookupResult again = LookupAccurateRip(ids);
  EXPECT_EQ(again.status, AccurateRipLookupResult::Found);
  EXPECT_NE(again.message.find("kept copy"), std::string::npos);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(AccurateRipLookupTest, EveryKindOfFailureSaysWhat) {
  struct Case {
    const char* status;
    std::string body;
    AccurateRipLookupResult::Status result;
    const char* message;
  } cases[] = {
      {"404 Not Found", "", AccurateRipLookupResult::NotInDatabase, "not in the AccurateRip database"},
      {"503 Busy", "", AccurateRipLookupResult::Failed, "the server answered 503"},
      {"200 OK", Chunk(ids, {{5, 1, 2}}).substr(0, 20), AccurateRipLookupResult::Failed, "truncated"},
      {"200 OK", std::string(1024 * 1024 + 1, 'x'), AccurateRipLookupResult::Failed, "larger than"},
  };
  // Every failing reply must set a status, give a message naming the cause and leave no cache
  // file. The 20-byte body cuts a one-track chunk short of its 22 bytes, and the last body exceeds
  // 1 MiB by one byte.
  for (const Case& c : cases) {
    server.Serve(c.status, c.body);
    AccurateRipLookupResult r = LookupAccurateRip(ids);
    EXPECT_EQ(r.status, c.result) << c.status;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    EXPECT_FALSE(plym::FileExists(AccurateRipCacheDir() + AccurateRipDbarPath(ids))) << c.status;
  }
}

}  // namespace
