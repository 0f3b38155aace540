// A FLAC track encoded in pieces and joined: the reference `flac` tests the stream and decodes it to
// exactly the track's audio, `metaflac` finds the tags, and where libFLAC's frames do not depend on
// each other the file is byte for byte what one encoder writes. Pieces that do not fit together
// are refused.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>

#include "encoders/EncoderFlacDll.h"
#include "pipeline/FlacJoin.h"
#include "pipeline/FlacSplitEncode.h"
#include "pipeline/PipelineFixture.h"

namespace {

using plym::test::ReadFile;
using plym::test::RunProgram;
using Samples = std::vector<int16_t>;
constexpr int kBlock = int(CEncoderFlacDll::kBlockSize);

// Music-like audio (two sines with a little noise) that prediction and mid/side work on.
Samples Audio(int frames, int channels, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-300, 300);
  Samples s(size_t(frames) * size_t(channels));
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      s[size_t(f) * size_t(channels) + size_t(c)] =
          int16_t(12000 * std::sin(f * (0.031 + 0.017 * c)) + 6000 * std::sin(f * 0.0013) + noise(random));
  return s;
}

void WriteWav(const std::string& path, const Samples& samples, int channels) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_write_short(f, samples.data(), sf_count_t(samples.size()));
  sf_close(f);
}

// The reference decoder's samples, little-endian raw.
std::string Decode(const std::string& flac) {
  plym::test::RunResult r = RunProgram({"flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little",
                                        "--sign=signed", flac});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

std::string Bytes(const Samples& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

class FlacSplitEncodeTest : public PipelineFixture {
 protected:
  // The encoder as the job has it: the track's settings and tags.
  std::unique_ptr<CEncoderFlacDll> Encoder(int level, int mode) {
    auto e = std::make_unique<CEncoderFlacDll>();
    e->nUser1 = level;
    e->nMode = mode;
    return e;
  }
  // What the track's own encoder writes with no audio: the stream the pieces are joined into.
  void WriteHeader(CEncoderFlacDll& settings, const std::string& stem, int channels) {
    auto e = settings.WithSameSettings();
    ASSERT_EQ(e->InitEncoder(&task), MIVU_OK);
    ASSERT_EQ(e->OpenStream(stem, 44100, channels), MIVU_OK);
    ASSERT_EQ(e->CloseStream(), MIVU_OK);
    e->DeInitEncoder();
  }
  // One encoder over the whole track, for comparison.
  void EncodeWhole(CEncoderFlacDll& settings, const std::string& stem, Samples samples, int channels) {
    auto e = settings.WithSameSettings();
    ASSERT_EQ(e->InitEncoder(&task), MIVU_OK);
    ASSERT_EQ(e->OpenStream(stem, 44100, channels), MIVU_OK);
    for (size_t at = 0; at < samples.size(); at += e->GetInBufferSize())
      ASSERT_EQ(e->EncodeChunk(samples.data() + at, uint32_t(std::min<size_t>(e->GetInBufferSize(), samples.size() - at))),
                MIVU_OK);
    ASSERT_EQ(e->CloseStream(), MIVU_OK);
    e->DeInitEncoder();
  }
  std::string Metaflac(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"metaflac"};
    argv.insert(argv.end(), args.begin(), args.end());
    plym::test::RunResult r = RunProgram(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  void SetUp() override {
    PipelineFixture::SetUp();
    if (!plym::test::HaveProgram("flac") || !plym::test::HaveProgram("metaflac")) GTEST_SKIP() << "flac missing";
    task.m_strTrackName = "Long Piece";
    task.m_strArtist = "Band";
    task.m_strAlbum = "Album";
    task.m_nTrackNumber = 3;
    task.m_nTotalTracks = 9;
  }
  CEncoderTask task;
};

TEST_F(FlacSplitEncodeTest, JoinedPiecesDecodeToTheTrackAndKeepTheTags) {
  struct Case {
    const char* what;
    int frames;
    int channels;
    int mode;   // nMode: 3 is mono output
    int level;  // 4 decides mid/side over several frames, so its frames differ from one encoder's
    int pieces;
    int minPieceBlocks;
    int wantPieces;
    bool sameBytes;
  };
  const Case cases[] = {
      {"one piece", 40 * kBlock + 17, 2, 0, 8, 1, 4, 1, true},
      {"several pieces, the last one short", 61 * kBlock + 500, 2, 0, 8, 3, 4, 3, true},
      {"whole blocks only", 60 * kBlock, 2, 0, 8, 4, 4, 4, true},
      // Frame numbers from 128 on take two bytes and from 2048 on three: the headers grow.
      {"numbers of one to three coded bytes", 2300 * kBlock + 9, 2, 0, 0, 5, 64, 5, true},
      {"mono", 50 * kBlock + 1, 1, 3, 8, 2, 4, 2, true},
      {"loose mid/side", 45 * kBlock + 3, 2, 0, 4, 3, 4, 3, false},
      {"too short for the pieces asked", 9 * kBlock, 2, 0, 8, 4, 4, 2, true},
      {"shorter than a block", 700, 2, 0, 8, 3, 4, 1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = home / ("case" + std::to_string(++n));
    plym::CreateDirectories(dir);
    const Samples audio = Audio(c.frames, c.channels, unsigned(n));
    WriteWav(dir + "/track.wav", audio, c.channels);
    auto settings = Encoder(c.level, c.mode);
    ASSERT_TRUE(CFlacSplitEncode::Splittable(*settings, c.channels));
    WriteHeader(*settings, dir + "/split", c.channels);
    {
      CFlacSplitEncode split(*settings, dir + "/track.wav");
      std::string error;
      ASSERT_EQ(split.Plan(c.pieces, &error, uint64_t(c.minPieceBlocks)), c.wantPieces) << error;
      std::atomic<int> abort{0};
      ASSERT_TRUE(EncodeFlacSplit(split, 3, abort, dir + "/split.flac", &error)) << error;
      EXPECT_EQ(split.Percent(), 100);
    }

    const std::string file = dir + "/split.flac";
    plym::test::RunResult test = RunProgram({"flac", "-s", "-t", file});
    EXPECT_EQ(test.exitCode, 0) << test.err;  // also checks the MD5 against the decoded audio
    EXPECT_TRUE(Decode(file) == Bytes(audio));
    EXPECT_EQ(Metaflac({"--show-total-samples", "--show-min-blocksize", "--show-max-blocksize", file}),
              std::to_string(c.frames) + "\n1152\n1152\n");
    const std::string tags = Metaflac({"--export-tags-to=-", file});
    EXPECT_NE(tags.find("TITLE=Long Piece\n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TRACKNUMBER=3\n"), std::string::npos) << tags;

    EncodeWhole(*settings, dir + "/whole", audio, c.channels);
    if (c.sameBytes) {
      EXPECT_TRUE(ReadFile(file) == ReadFile(dir + "/whole.flac")) << "differs from one encoder's";
    }
    // The stream information matches one encoder's but for the frame sizes, which depend on the frames.
    EXPECT_EQ(Metaflac({"--show-md5sum", file}), Metaflac({"--show-md5sum", dir + "/whole.flac"}));
    // The piece files went with the split.
    EXPECT_EQ(plym::test::ListDirectory(dir), (std::vector<std::string>{"split.flac", "track.wav", "whole.flac"}));
  }
}

TEST_F(FlacSplitEncodeTest, RenumberedFramesCarryEveryCodedLength) {
  // One real frame, renumbered to numbers of one to six coded bytes and back: each renumbered
  // frame passes the checks (sync, header and frame checksums) and the way back restores it.
  std::vector<std::vector<uint8_t>> frames;
  auto e = Encoder(8, 0);
  e->SetFrameSink([&](const uint8_t* f, size_t n) {
    frames.emplace_back(f, f + n);
    return true;
  });
  Samples audio = Audio(2 * kBlock, 2, 5);
  ASSERT_EQ(e->InitEncoder(&task), MIVU_OK);
  ASSERT_EQ(e->OpenStream("", 44100, 2), MIVU_OK);
  ASSERT_EQ(e->EncodeChunk(audio.data(), 2 * kBlock), MIVU_OK);
  ASSERT_EQ(e->EncodeChunk(audio.data() + 2 * kBlock, 2 * kBlock), MIVU_OK);
  ASSERT_EQ(e->CloseStream(), MIVU_OK);
  ASSERT_EQ(frames.size(), 2u);
  const std::vector<uint8_t>& original = frames[1];
  for (uint32_t number : {0u, 127u, 128u, 2047u, 2048u, 65535u, 65536u, 2097151u, 2097152u, 67108864u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(number);
    std::vector<uint8_t> renumbered, back;
    uint32_t block = 0;
    std::string error;
    ASSERT_TRUE(RenumberFlacFrame(original.data(), original.size(), 1, number, renumbered, &block, &error)) << error;
    EXPECT_EQ(block, 1152u);
    const size_t coded = number < 0x80 ? 1 : number < 0x800 ? 2 : number < 0x10000 ? 3 : number < 0x200000 ? 4
                       : number < 0x4000000 ? 5 : 6;
    EXPECT_EQ(renumbered.size(), original.size() - 1 + coded);
    ASSERT_TRUE(RenumberFlacFrame(renumbered.data(), renumbered.size(), number, 1, back, &block, &error)) << error;
    EXPECT_TRUE(back == original);
  }
  // A frame is only taken where it is expected and whole.
  std::vector<uint8_t> out;
  uint32_t block = 0;
  std::string error;
  EXPECT_FALSE(RenumberFlacFrame(original.data(), original.size(), 0, 5, out, &block, &error));
  EXPECT_NE(error.find("not where it was expected"), std::string::npos) << error;
  std::vector<uint8_t> bad = original;
  bad[bad.size() / 2] ^= 0x10;
  EXPECT_FALSE(RenumberFlacFrame(bad.data(), bad.size(), 1, 5, out, &block, &error));
  EXPECT_NE(error.find("checksum"), std::string::npos) << error;
}

TEST_F(FlacSplitEncodeTest, PiecesThatDoNotFitAreRefused) {
  // Two pieces of 10 blocks and one of 4.5, encoded on their own; the header of a stereo stream.
  const std::string dir = home.path();
  auto settings = Encoder(8, 0);
  WriteHeader(*settings, dir + "/header", 2);
  auto encodePiece = [&](const std::string& name, int frames, unsigned seed) {
    FlacPiece piece{dir + "/" + name, {}, uint64_t(frames)};
    FILE* f = fopen(piece.file.c_str(), "wb");
    auto e = settings->WithSameSettings();
    e->SetFrameSink([&](const uint8_t* frame, size_t n) {
      piece.frameBytes.push_back(uint32_t(n));
      return fwrite(frame, 1, n, f) == n;
    });
    Samples audio = Audio(frames, 2, seed);
    EXPECT_EQ(e->InitEncoder(&task), MIVU_OK);
    EXPECT_EQ(e->OpenStream("", 44100, 2), MIVU_OK);
    for (size_t at = 0; at < audio.size(); at += e->GetInBufferSize())
      EXPECT_EQ(e->EncodeChunk(audio.data() + at, uint32_t(std::min<size_t>(e->GetInBufferSize(), audio.size() - at))),
                MIVU_OK);
    EXPECT_EQ(e->CloseStream(), MIVU_OK);
    fclose(f);
    return piece;
  };
  const FlacPiece whole = encodePiece("a", 10 * kBlock, 1), other = encodePiece("b", 10 * kBlock, 2),
                  shortPiece = encodePiece("c", 4 * kBlock + 500, 3);
  FlacPiece cutWrong = whole;
  cutWrong.frameBytes[3] += cutWrong.frameBytes[4];
  cutWrong.frameBytes.erase(cutWrong.frameBytes.begin() + 4);
  FlacPiece longerFile = whole;
  longerFile.frameBytes.pop_back();
  FlacPiece lastTwoAsOne = whole;
  lastTwoAsOne.frameBytes[8] += lastTwoAsOne.frameBytes[9];
  lastTwoAsOne.frameBytes.pop_back();

  // The header with a seek table (one placeholder point) after its stream information.
  const std::string seekTable = dir + "/seektable.flac";
  std::string withTable = ReadFile(dir + "/header.flac");
  withTable.insert(4 + 4 + 34, std::string("\x03\x00\x00\x12", 4) + std::string(8, '\xFF') + std::string(10, '\0'));
  plym::test::WriteFile(seekTable, withTable);

  struct Case {
    const char* what;
    std::string header;
    std::vector<FlacPiece> pieces;
    std::string why;
  };
  const Case cases[] = {
      {"fitting pieces", dir + "/header.flac", {whole, other, shortPiece}, ""},
      {"a short piece before the end", dir + "/header.flac", {shortPiece, whole}, "a short frame before the end"},
      {"frame lengths that take two frames for one", dir + "/header.flac", {cutWrong}, "frame 4 is not where it was expected"},
      {"the same at the end", dir + "/header.flac", {lastTwoAsOne}, "frames hold 10368 samples, not 11520"},
      {"a piece with more bytes than its frames", dir + "/header.flac", {longerFile}, "holds more than its frames"},
      {"a header with a seek table", seekTable, {whole}, "has a seek table"},
      {"no FLAC header", whole.file, {whole}, "is no FLAC stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const std::string out = dir + "/joined.flac";
    const bool joined = JoinFlacPieces(c.header, c.pieces, {}, out, &error);
    if (c.why.empty()) {
      ASSERT_TRUE(joined) << error;
      // The MD5 was left zero (unknown): the stream is still valid, and its audio is the pieces'.
      EXPECT_EQ(RunProgram({"flac", "-s", "-t", out}).exitCode, 0);
      EXPECT_TRUE(Decode(out) == Bytes(Audio(10 * kBlock, 2, 1)) + Bytes(Audio(10 * kBlock, 2, 2)) +
                                     Bytes(Audio(4 * kBlock + 500, 2, 3)));
    } else {
      EXPECT_FALSE(joined);
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
  }
}

}  // namespace
