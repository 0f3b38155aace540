// The CUETools database: the TOC string of a lookup, the reply parser (records, not-present,
// hostile and truncated replies), the verdicts, and the lookup against a server on 127.0.0.1 with
// its kept copies.
#include <gtest/gtest.h>

#include "core/AtomicFile.h"
#include "core/Paths.h"
#include "metadata/Ctdb.h"
#include "metadata/CtdbLookup.h"
#include "metadata/MetaTestSupport.h"
#include "support/HttpTestServer.h"

namespace {

// The record of the database's documentation example (TOC 0:16032:32072:47282:62810).
const char kRecord[] =
    R"(<entry confidence="8" crc32="5457b143" hasparity="http://p.cuetools.net/3117474" id="3117474" npar="8" )"
    R"(stride="5880" syndrome="tSkrv39Oah9FufT3Z+uMHQ==" trackcrcs="97217ee6 dc8a2af2 338369b1 2eac339c" )"
    R"(toc="0:16032:32072:47282:62810"/>)";

// The entries are wrapped in a full reply whose metadata holds an entity, a nested element and a
// CDATA section, all of which the parser must step over.
std::string Reply(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ctdb xmlns=\"http://db.cuetools.net/ns/mmd-1.0#\">" + entries +
         "<metadata source=\"musicbrainz\" artist=\"A &amp; B\"><track name=\"x\"/><extra><![CDATA[<b>]]></extra>"
         "</metadata></ctdb>\n";
}

TEST(CtdbToc, SectorAddressesWithDataTracksMarked) {
  // 4+96+2D2B+6256+B327+D84A: starts 150, 11563, 25174, 45863 and lead-out 55370 as disc times.
  EXPECT_EQ(CtdbTocString({{1, 0, true}, {2, 11413, true}, {3, 25024, true}, {4, 45713, true}}, 55220),
            "0:11413:25024:45713:55220");
  // A track flagged false gets a leading minus.
  EXPECT_EQ(CtdbTocString({{1, 32, true}, {2, 15437, true}, {3, 297682, false}}, 320565), "32:15437:-297682:320565");
  // The minus is kept even when the offset is 0.
  EXPECT_EQ(CtdbTocString({{1, 0, false}, {2, 20000, true}}, 40000), "-0:20000:40000");
}

TEST(CtdbReply, RecordsAreReadAndHostileRepliesRefused) {
  std::string error;
  // The second entry uses single quotes and upper-case hex and has no trackcrcs attribute, so its
  // track list stays empty.
  auto entries = ParseCtdbReply(Reply(kRecord + std::string("<entry id='9' crc32='0A1B2C3D' confidence='2' npar='16'/>")), error);
  ASSERT_TRUE(entries) << error;
  ASSERT_EQ(entries->size(), 2u);
  const CtdbEntry& e = (*entries)[0];
  EXPECT_EQ(e.id, "3117474");
  EXPECT_EQ(e.crc, 0x5457b143u);
  EXPECT_EQ(e.confidence, 8);
  EXPECT_EQ(e.trackCrcs, (std::vector<uint32_t>{0x97217ee6, 0xdc8a2af2, 0x338369b1, 0x2eac339c}));
  EXPECT_EQ(e.toc, "0:16032:32072:47282:62810");
  EXPECT_EQ((*entries)[1].crc, 0x0a1b2c3du);
  EXPECT_TRUE((*entries)[1].trackCrcs.empty());

  // Only metadata: the disc is not in the database.
  entries = ParseCtdbReply(Reply(""), error);
  ASSERT_TRUE(entries) << error;
  EXPECT_TRUE(entries->empty());

  // Each reply must be refused with an error naming the reason: a crc32 of seven digits, a missing
  // or negative confidence, a bad trackcrcs token, a repeated attribute, an unknown entity,
  // mismatched or repeated root elements, and NUL bytes.
  struct Case {
    std::string xml;
    const char* why;
  } cases[] = {
      {Reply(kRecord).substr(0, 200), "truncated"},
      {Reply(kRecord).substr(0, 100), "truncated"},
      {"<html><body>Not Found</body></html>", "not a CTDB reply"},
      {"", "not a CTDB reply"},
      {"Service unavailable", "text outside the document"},
      {Reply("<entry crc32=\"5457b14\" confidence=\"1\"/>"), "crc32"},
      {Reply("<entry crc32=\"5457b143\"/>"), "confidence"},
      {Reply("<entry crc32=\"5457b143\" confidence=\"-4\"/>"), "confidence"},
      {Reply("<entry crc32=\"5457b143\" confidence=\"1\" trackcrcs=\"97217ee6 zz\"/>"), "trackcrcs"},
      {Reply("<entry crc32=\"5457b143\" crc32=\"5457b143\" confidence=\"1\"/>"), "given twice"},
      {Reply("<entry crc32=\"5457b143\" confidence=\"1&bogus;\"/>"), "character reference"},
      {"<ctdb><metadata></ctdb>", "closes nothing"},
      {"<ctdb></ctdb><ctdb></ctdb>", "second document element"},
      {std::string(40, '\0'), "text outside"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(ParseCtdbReply(c.xml, error)) << c.xml;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.why << ": " << error;
  }
}

TEST(CtdbVerdicts, DiscAndTrackCrcsAgainstTheRecords) {
  // Records 1 and 3 share disc CRC 0x1111, so their confidences add up to 8 + 2 = 10. Track CRC
  // 0xA2 at index 1 appears in records 1 and 2, giving 8 + 3 = 11.
  std::vector<CtdbEntry> db = {{"1", 0x1111, 8, {0xA1, 0xA2}, ""}, {"2", 0x2222, 3, {0xB1, 0xA2}, ""},
                               {"3", 0x1111, 2, {}, ""}};
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {CtdbVerdictText(CtdbDiscVerdict(db, 0x1111)), "verified (confidence 10)"},
      {CtdbVerdictText(CtdbDiscVerdict(db, 0x2222)), "verified (confidence 3)"},
      {CtdbVerdictText(CtdbDiscVerdict(db, 0x3333)), "differs"},
      {CtdbVerdictText(CtdbDiscVerdict({}, 0x1111)), "not present"},
      {CtdbVerdictText(CtdbTrackVerdict(db, 1, 2, 0xA2)), "verified (confidence 11)"},
      {CtdbVerdictText(CtdbTrackVerdict(db, 0, 2, 0xB1)), "verified (confidence 3)"},
      {CtdbVerdictText(CtdbTrackVerdict(db, 0, 2, 0xC1)), "differs"},
      {CtdbVerdictText(CtdbTrackVerdict(db, 0, 3, 0xA1)), "not present"},  // records of another layout
      {CtdbVerdictText(CtdbTrackVerdict(db, 5, 2, 0xA1)), "not present"},
  };
  // "differs" means records exist but none match. "not present" means there are no records, or
  // none with this track count, or the index lies past their lists.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.want);
}

class CtdbLookupTest : public plym::test::MetadataTest {
 protected:
  void SetUp() override {
    MetadataTest::SetUp();
    // Each test points the lookup at its own local server.
    config().CTDBServer = server.Url("/ctdb/");
  }
  plym::test::HttpTestServer server;
};

TEST_F(CtdbLookupTest, AsksForTheTocAndKeepsACopy) {
  const std::string toc = "0:16032:32072:47282:62810";
  server.Serve("200 OK", Reply(kRecord));
  CtdbLookupResult found = LookupCtdb(toc);
  ASSERT_EQ(found.status, CtdbLookupResult::Found) << found.message;
  ASSERT_EQ(found.entries.size(), 1u);
  EXPECT_EQ(found.message, "found 1 record in the CUETools database");
  // The request carries the TOC unchanged, colons included.
  EXPECT_EQ(server.Requests().at(0), "GET /ctdb/lookup2.php?version=3&ctdb=1&toc=" + toc + " HTTP/1.1");
  std::string kept;
  // In the cache file name, each colon of the TOC becomes an underscore.
  ASSERT_TRUE(plym::ReadWholeFile(CtdbCacheDir() + "0_16032_32072_47282_62810.xml", kept));
  EXPECT_EQ(kept, Reply(kRecord));

  // The server now fails, so a Found result here can only come from the kept copy. The unchanged
  // request count shows no second request was made.
  server.Serve("500 Oops", "");
  CtdbLookupResult again = LookupCtdb(toc);
  EXPECT_EQ(again.status, CtdbLookupResult::Found);
  EXPECT_NE(again.message.find("kept copy"), std::string::npos);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(CtdbLookupTest, NotPresentAndFailuresSayWhat) {
  struct Case {
    const char* status;
    std::string body;
    CtdbLookupResult::Status result;
    const char* message;
  } cases[] = {
      {"404 Not Found", "Not Found", CtdbLookupResult::NotInDatabase, "not in the CUETools database"},
      {"200 OK", Reply(""), CtdbLookupResult::NotInDatabase, "not in the CUETools database"},
      {"503 Busy", "", CtdbLookupResult::Failed, "not reachable: the server answered 503"},
      {"200 OK", Reply(kRecord).substr(0, 150), CtdbLookupResult::Failed, "not usable: truncated"},
      {"200 OK", "<html>down for maintenance</html>", CtdbLookupResult::Failed, "not a CTDB reply"},
      {"200 OK", std::string(2 * 1024 * 1024 + 1, ' '), CtdbLookupResult::Failed, "larger than"},
  };
  // Each case uses a different TOC, so a kept copy from an earlier case cannot answer it. The last
  // case sends a body 1 byte over 2 MiB.
  int n = 0;
  for (const Case& c : cases) {
    const std::string toc = "0:" + std::to_string(20000 + n++);
    server.Serve(c.status, c.body);
    CtdbLookupResult r = LookupCtdb(toc);
    EXPECT_EQ(r.status, c.result) << c.status;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    // A failed lookup yields "not checked", while a disc absent from the database yields "not
    // present".
    EXPECT_EQ(CtdbVerdictTextOf(r, {}), c.result == CtdbLookupResult::Failed ? "not checked" : "not present");
  }
}

}  // namespace
