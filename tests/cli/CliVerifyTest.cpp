// plym-cli verify: ripped files checked against a dBAR server on 127.0.0.1 whose replies are built
// from checksums computed independently over the image's own audio.
#include <gtest/gtest.h>

#include <cstdio>

#include "demodisc/DiscImage.h"
#include "support/AccurateRipReference.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace {

using namespace plym::image;
using plym::test::BinDir;
using plym::test::RunProgram;
using plym::test::RunResult;

// Appends v as four bytes, lowest first: 0x11223344 becomes 44 33 22 11. Every number in a Dbar
// reply is laid out this way.
void PutLe32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}

// Each test uses a three-track cue image in its own home, with the AccurateRip and CTDB server
// settings pointed at paths on the local HTTP server.
class CliVerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout.tracks = {{100, TrackContent::Noise, 0.8, "One", ""},
                     {60, TrackContent::Music, 0.5, "Two", ""},
                     {90, TrackContent::Noise, 0.8, "Three", ""}};
    std::string error;
    ASSERT_TRUE(WriteCueImage(layout, home / "disc.cue", &error)) << error;
    ASSERT_EQ(Cli({"config", "set", "AccurateRip", "AccurateRipServer", server.Url("/ar")}).exitCode, 0);
    ASSERT_EQ(Cli({"config", "set", "CTDB", "CTDBServer", server.Url("/ctdb")}).exitCode, 0);
    // The disc's identifiers, from the layout.
    const std::vector<int32_t> starts = TrackStarts(layout);
    const uint32_t leadOut = uint32_t(starts.back());
    // The last entry of starts is the lead-out, so the loop stops before it. id1 sums every start
    // plus the lead-out. id2 weights each start, taken as at least 1, by its track number, and the
    // lead-out by starts.size(). With starts 0, 100 and 250 and lead-out 400: id1 = 750, id2 = 1·1
    // + 100·2 + 250·3 + 400·4 = 2551.
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
      id1 += uint32_t(starts[i]);
      id2 += std::max<uint32_t>(uint32_t(starts[i]), 1) * uint32_t(i + 1);
    }
    id1 += leadOut;
    id2 += leadOut * uint32_t(starts.size());
    std::string toc = Cli({"toc"}).out;
    // The CDDB ID is not computed here: it is parsed as hex from the program's own toc output.
    ASSERT_EQ(std::sscanf(toc.c_str() + toc.find("CDDB disc ID: "), "CDDB disc ID: %x", &cddbId), 1) << toc;
  }
  RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "disc.cue"});
    return RunProgram(args);
  }
  // A dBAR reply of one submission holding the given checksum per track.
  std::string Dbar(const std::vector<uint32_t>& crcs, uint8_t confidence) {
    // One byte for the track count, the three disc identifiers, then for each track a confidence
    // byte, the checksum and a zero word. With three tracks that is 1 + 12 + 3·9 = 40 bytes.
    std::string b;
    b += char(crcs.size());
    PutLe32(b, id1);
    PutLe32(b, id2);
    PutLe32(b, cddbId);
    for (uint32_t crc : crcs) {
      b += char(confidence);
      PutLe32(b, crc);
      PutLe32(b, 0);
    }
    return b;
  }
  plym::test::ReferenceChecksums Reference(size_t i) {
    // The track's audio is rendered from the layout. The reference computation is also told
    // whether this is the disc's first or last track.
    auto bytes = RenderTrack(layout, i);
    return plym::test::ComputeReferenceChecksums(std::string(bytes.begin(), bytes.end()), i == 0,
                                                 i + 1 == layout.tracks.size());
  }
  std::vector<std::string> Files() {
    return {home / "my music/01-One.wav", home / "my music/02-Two.wav", home / "my music/03-Three.wav"};
  }

  plym::test::ScopedTempDir home;
  plym::test::HttpTestServer server;
  DiscLayout layout;
  uint32_t id1 = 0, id2 = 0, cddbId = 0;
};

TEST_F(CliVerifyTest, RippedFilesMatchTheDatabaseOrSayMismatch) {
  ASSERT_EQ(Cli({"rip", "--wav"}).exitCode, 0);
  std::vector<std::string> args = {"verify"};
  for (const std::string& f : Files()) args.push_back(f);

  // v1 for the first two tracks, v2 for the last.
  server.Serve("200 OK", Dbar({Reference(0).v1, Reference(1).v1, Reference(2).v2}, 9));
  // Tracks 1 and 2 are matched through their v1 checksums and track 3 through its v2, and each
  // line must report the confidence 9 from the reply.
  RunResult r = Cli(args);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  for (size_t i = 0; i < 3; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "AccurateRip v1 %08X  v2 %08X  CRC32 %08X  CRC32 w/o null %08X: ", Reference(i).v1,
                  Reference(i).v2, Reference(i).crc, Reference(i).crcNoNull);
    EXPECT_NE(r.out.find(std::string(line) + "accurately ripped (confidence 9)"), std::string::npos) << r.out;
  }
  char path[64];
  // The first request must name the three disc identifiers, each as eight lowercase hex digits.
  std::snprintf(path, sizeof path, "dBAR-003-%08x-%08x-%08x.bin HTTP/1.1", id1, id2, cddbId);
  ASSERT_FALSE(server.Requests().empty());
  EXPECT_NE(server.Requests()[0].find(path), std::string::npos) << server.Requests()[0];
  EXPECT_NE(r.out.find("3 of 3 tracks accurately ripped"), std::string::npos);

  // The second track on its own, answered from the kept copy of the reply.
  RunResult one = Cli({"verify", "--tracks", "2", Files()[1]});
  EXPECT_EQ(one.exitCode, 0) << one.out;
}

TEST_F(CliVerifyTest, OtherChecksumsAndBrokenRepliesFail) {
  ASSERT_EQ(Cli({"rip", "--wav", "--tracks", "1"}).exitCode, 0);
  // A verdict on the file exits 1; a database that gave no usable answer exits 3.
  struct Case {
    const char* status;
    std::string body;
    const char* says;
    int exitCode;
  } cases[] = {
      {"200 OK", Dbar({1, 2, 3}, 5), "mismatch", 1},
      {"404 Not Found", "", "not in the AccurateRip database", 1},
      {"503 Busy", "", ": not checked", 3},
      {"200 OK", Dbar({1, 2, 3}, 5).substr(0, 30), "truncated", 3},
      {"200 OK", std::string(2 * 1024 * 1024, '\x03'), "larger than", 3},
  };
  // Removing the AccurateRip folder before each case leaves no stored reply from the case before,
  // so each verdict rests on the reply served now.
  for (const Case& c : cases) {
    RunProgram({"rm", "-rf", home / "AccurateRip"});
    // The fourth body keeps 30 of the 40 bytes: the 13-byte header and the first 9-byte track
    // entry, plus 8 bytes of the second entry. The last body is 2 MiB.
    server.Serve(c.status, c.body);
    RunResult r = Cli({"verify", "--tracks", "1", Files()[0]});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.says;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // A file that is not the track's length.
  RunResult r = Cli({"verify", "--tracks", "2", Files()[0]});
  // Track 1's file is checked as track 2, whose length in the layout differs, so the length check
  // gives the verdict.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("samples, the track"), std::string::npos) << r.out;
}

// The CUETools database's CRCs written out from their definition over the image's own audio: the
// standard CRC-32 of the audio from the first track's start, less its first 5880 samples and the
// last 5880 plus the length modulo 5880; each track's share of that stretch.
TEST_F(CliVerifyTest, CtdbVerdictsMatchTheCrcsComputedHere) {
  std::string disc;
  std::vector<size_t> ends;  // byte offsets of the tracks' ends
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    auto bytes = RenderTrack(layout, i);
    disc.append(bytes.begin(), bytes.end());
    ends.push_back(disc.size());
  }
  // The sizes are in 4-byte sample frames. For 100000 frames, 100000 % 5880 = 40, so the stretch
  // runs from frame 5880 to 100000 − 5880 − 40 = 94080.
  const size_t frames = disc.size() / 4, from = 5880 * 4, to = (frames - 5880 - frames % 5880) * 4;
  // CRC-32 starting from all ones and inverted at the end; each byte step is ReferenceCrcByte.
  auto crc = [&disc](size_t begin, size_t end) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = begin; i < end; ++i) c = plym::test::ReferenceCrcByte(c, uint8_t(disc[i]));
    return ~c;
  };
  const uint32_t discCrc = crc(from, to);
  // Track 1's share starts at `from`, track 3's ends at `to`, and track 2 counts whole.
  const uint32_t tracks[] = {crc(from, ends[0]), crc(ends[0], ends[1]), crc(ends[1], to)};
  auto reply = [](uint32_t crc32, const uint32_t* t) {
    char entry[256];
    std::snprintf(entry, sizeof entry,
                  "<entry id=\"42\" crc32=\"%08x\" confidence=\"7\" npar=\"8\" stride=\"5880\" "
                  "trackcrcs=\"%08x %08x %08x\"/>",
                  crc32, t[0], t[1], t[2]);
    return std::string("<?xml version=\"1.0\"?><ctdb xmlns=\"http://db.cuetools.net/ns/mmd-1.0#\">") + entry + "</ctdb>";
  };
  // AccurateRip answers 404, so the verdicts checked here come from the CTDB reply.
  server.ServePath("/ar", "404 Not Found", "");
  server.ServePath("/ctdb", "200 OK", reply(discCrc, tracks));

  RunResult rip = Cli({"rip", "--wav"});
  ASSERT_EQ(rip.exitCode, 0) << rip.out << rip.err;
  EXPECT_NE(rip.out.find("CTDB: verified (confidence 7) (found 1 record in the CUETools database)"), std::string::npos)
      << rip.out;
  for (uint32_t t : tracks) {
    char line[64];
    std::snprintf(line, sizeof line, "CTDB CRC %08X: verified (confidence 7)", t);
    EXPECT_NE(rip.out.find(line), std::string::npos) << line << "\n" << rip.out;
  }
  const std::vector<int32_t> starts = TrackStarts(layout);
  // The lookup's toc lists the three track starts and then the lead-out, joined by ':'.
  const std::string toc = "toc=" + std::to_string(starts[0]) + ":" + std::to_string(starts[1]) + ":" +
                          std::to_string(starts[2]) + ":" + std::to_string(starts[3]);
  bool asked = false;
  for (const std::string& request : server.Requests())
    asked = asked || request == "GET /ctdb/lookup2.php?version=3&ctdb=1&" + toc + " HTTP/1.1";
  EXPECT_TRUE(asked) << toc;
  const size_t logAt = rip.out.find("Rip log: ");
  ASSERT_NE(logAt, std::string::npos) << rip.out;
  // The log path runs from just after "Rip log: " (9 characters) to the end of that output line.
  const std::string log = plym::test::ReadFile(rip.out.substr(logAt + 9, rip.out.find('\n', logAt) - logAt - 9));
  EXPECT_NE(log.find("CTDB: verified (confidence 7)"), std::string::npos) << log;

  // The files afterwards, against other replies (no copy kept in between).
  const uint32_t other[] = {tracks[0] ^ 1, tracks[1], tracks[2] ^ 1};
  struct Case {
    std::vector<std::string> args;
    const char* status;
    std::string body;
    int exitCode;
    const char* says;
  } cases[] = {
      {{"verify"}, "200 OK", reply(discCrc, tracks), 0, "CTDB: verified (confidence 7) (found 1 record"},
      {{"verify"}, "200 OK", reply(discCrc ^ 1, other), 1, "CTDB: differs (found 1 record"},
      {{"verify", "--tracks", "1,2"}, "200 OK", reply(discCrc ^ 1, other), 1, "CTDB: differs"},
      {{"verify", "--tracks", "2,3"}, "200 OK", reply(discCrc, tracks), 0, "CTDB: verified (confidence 7)"},
      {{"verify"}, "404 Not Found", "", 1, "CTDB: not present (disc not in the CUETools database)"},
      {{"verify"}, "200 OK", reply(discCrc, tracks).substr(0, 90), 1,
       "CTDB: not checked (CUETools database reply not usable: truncated"},
  };
  for (const Case& c : cases) {
    // Removing the CTDB folder before each case keeps an earlier case's reply from answering.
    RunProgram({"rm", "-rf", home / "CTDB"});
    server.ServePath("/ctdb", c.status, c.body);
    std::vector<std::string> args = c.args;
    const std::vector<std::string> files = Files();
    // A bare "verify" gets all three files. Otherwise the value after --tracks picks files 1 and
    // 2, or files 2 and 3.
    if (args.size() == 1) args.insert(args.end(), files.begin(), files.end());
    else if (args[2] == "1,2") args.insert(args.end(), {files[0], files[1]});
    else args.insert(args.end(), {files[1], files[2]});
    RunResult r = Cli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.says << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.says << "\n" << r.out;
  }
}

}  // namespace
