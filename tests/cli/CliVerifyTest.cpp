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

void PutLe32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}

class CliVerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout.tracks = {{100, TrackContent::Noise, 0.8, "One", ""},
                     {60, TrackContent::Music, 0.5, "Two", ""},
                     {90, TrackContent::Noise, 0.8, "Three", ""}};
    std::string error;
    ASSERT_TRUE(WriteCueImage(layout, home / "disc.cue", &error)) << error;
    ASSERT_EQ(Cli({"config", "set", "AccurateRip", "AccurateRipServer", server.Url("/ar")}).exitCode, 0);
    // The disc's identifiers, from the layout.
    const std::vector<int32_t> starts = TrackStarts(layout);
    const uint32_t leadOut = uint32_t(starts.back());
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
      id1 += uint32_t(starts[i]);
      id2 += std::max<uint32_t>(uint32_t(starts[i]), 1) * uint32_t(i + 1);
    }
    id1 += leadOut;
    id2 += leadOut * uint32_t(starts.size());
    std::string toc = Cli({"toc"}).out;
    ASSERT_EQ(std::sscanf(toc.c_str() + toc.find("CDDB disc ID: "), "CDDB disc ID: %x", &cddbId), 1) << toc;
  }
  RunResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {BinDir() + "/plym-cli", "--home", home.path(), "--drive", home / "disc.cue"});
    return RunProgram(args);
  }
  // A dBAR reply of one submission holding the given checksum per track.
  std::string Dbar(const std::vector<uint32_t>& crcs, uint8_t confidence) {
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
  RunResult r = Cli(args);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  for (size_t i = 0; i < 3; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "AccurateRip v1 %08X  v2 %08X  CRC32 %08X  CRC32 w/o null %08X: ", Reference(i).v1,
                  Reference(i).v2, Reference(i).crc, Reference(i).crcNoNull);
    EXPECT_NE(r.out.find(std::string(line) + "accurately ripped (confidence 9)"), std::string::npos) << r.out;
  }
  char path[64];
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
  for (const Case& c : cases) {
    RunProgram({"rm", "-rf", home / "AccurateRip"});
    server.Serve(c.status, c.body);
    RunResult r = Cli({"verify", "--tracks", "1", Files()[0]});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.says;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // A file that is not the track's length.
  RunResult r = Cli({"verify", "--tracks", "2", Files()[0]});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("samples, the track"), std::string::npos) << r.out;
}

}  // namespace
