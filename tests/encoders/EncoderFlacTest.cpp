// FLAC output read back by the reference `flac` decoder (bit-exact) and `metaflac` (tags, block size).
#include "encoders/EncoderFlacDll.h"
#include "encoders/EncoderTestSupport.h"

namespace plym::test {
namespace {

class EncoderFlacTest : public EncoderTest {
 protected:
  // Decodes with the reference decoder into a WAV file and reads that.
  Decoded DecodeFlac(const std::string& flacFile) {
    // The decoded WAV is written beside the FLAC file, and -f lets it replace an earlier decode of
    // the same name.
    const std::string wav = flacFile + ".decoded.wav";
    RunResult r = RunProgram({"flac", "-s", "-d", "-f", "-o", wav, flacFile});
    // This is EXPECT rather than ASSERT because the helper returns a value; after a failed decode,
    // ReadSndfile still runs and records its own failure when the WAV is missing.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadSndfile(wav);
  }
  // Runs metaflac with the given arguments appended and returns its standard output; each --show
  // option prints one line, in argument order.
  std::string Metaflac(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"metaflac"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = RunProgram(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
};

TEST_F(EncoderFlacTest, EveryLevelDecodesBitExactly) {
  // The seed is fixed (default 1), so the input is the same on every run and the bit-exact
  // comparison is repeatable.
  Samples in = Noise(3000, 2);
  // Some structure too, so prediction and mid/side have something to work on.
  Samples sine = Sine(3000, 2, 44100, 300, 0.9);
  in.insert(in.end(), sine.begin(), sine.end());
  // The level goes into nUser1 before CreateEncoderObject, because the encoder takes its settings
  // when it is created.
  for (int level = 0; level <= 9; ++level) {
    SCOPED_TRACE(level);
    Set(ENCODER_FLAC_DLL, "nUser1", level);
    auto enc = CreateEncoderObject(ENCODER_FLAC_DLL);
    ASSERT_TRUE(enc && enc->IsAvailable());
    const std::string name = Out("level" + std::to_string(level));
    ASSERT_EQ(EncodeAll(*enc, name, 44100, 2, in), MIVU_OK);
    Decoded d = DecodeFlac(name + ".flac");
    EXPECT_EQ(d.rate, 44100);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.samples, in);
  }
  // Only the level-8 file, left over from the loop, is inspected: minimum and maximum block size
  // of 1152 and 16 bits per sample, one line each.
  EXPECT_EQ(Metaflac({"--show-min-blocksize", "--show-max-blocksize", "--show-bps", Out("level8.flac")}),
            "1152\n1152\n16\n");
}

TEST_F(EncoderFlacTest, LevelTable) {
  // Puts the level's fields into a vector in a fixed order, so whole rows can be compared in one
  // expectation.
  auto row = [](int level) {
    auto l = CEncoderFlacDll::LevelSettings(level);
    return std::vector<unsigned>{l.minPartitionOrder, l.maxPartitionOrder, l.maxLpcOrder,
                                 l.midSide, l.looseMidSide, l.exhaustiveSearch};
  };
  EXPECT_EQ(row(8), (std::vector<unsigned>{0, 6, 12, 1, 0, 1}));
  EXPECT_EQ(row(4), (std::vector<unsigned>{3, 3, 8, 1, 1, 0}));
  EXPECT_EQ(row(9), (std::vector<unsigned>{2, 2, 0, 0, 0, 0}));
  // An out-of-range level such as -1 gets exactly the settings of level 9.
  EXPECT_EQ(row(-1), row(9));
}

TEST_F(EncoderFlacTest, ChannelConditioning) {
  Samples stereo = Noise(5000, 2, 7);
  Samples mono = Noise(5000, 1, 8);

  // With nMode 3, stereo input comes out as a single channel.
  Set(ENCODER_FLAC_DLL, "nMode", 3);
  auto down = CreateEncoderObject(ENCODER_FLAC_DLL);
  // The stream is opened once only to read the chunk size it sets; it is then closed, and
  // EncodeAll reopens the same name from the start.
  ASSERT_EQ(down->InitEncoder(nullptr), MIVU_OK);
  ASSERT_EQ(down->OpenStream(Out("down"), 44100, 2), MIVU_OK);
  EXPECT_EQ(down->m_dwInBufferSize, 4608u);
  down->CloseStream();
  down->DeInitEncoder();
  ASSERT_EQ(EncodeAll(*down, Out("down"), 44100, 2, stereo), MIVU_OK);
  Decoded d = DecodeFlac(Out("down.flac"));
  EXPECT_EQ(d.channels, 1);
  // The comparison is bit-exact, so the encoder's mono mix must round the same way as Downmix:
  // each half toward zero before the sum.
  EXPECT_EQ(d.samples, Downmix(stereo));

  // This drops nMode 3, so the default mode applies, and under it mono input becomes stereo
  // output.
  ResetSettings();
  auto up = CreateEncoderObject(ENCODER_FLAC_DLL);
  ASSERT_EQ(EncodeAll(*up, Out("up"), 22050, 1, mono), MIVU_OK);
  d = DecodeFlac(Out("up.flac"));
  EXPECT_EQ(d.rate, 22050);
  ASSERT_EQ(d.channels, 2);
  ASSERT_EQ(d.samples.size(), mono.size() * 2);
  // Only the odd-indexed (right-channel) samples are checked against the mono input.
  for (size_t i = 0; i < mono.size(); ++i) ASSERT_EQ(d.samples[2 * i + 1], mono[i]);
}

TEST_F(EncoderFlacTest, AlbumFieldsAreVorbisCommentsInUtf8) {
  // These settings live in the shared configuration and must be set before the encoder is created.
  Config().ID3Comment = "ripped for tests";
  Config().ID3EncodedBy = "Plym";
  Config().ID3V2TrackNumber = 3;
  CEncoderTask task;
  task.m_strTrackName = "Für Élise — ☃";
  task.m_strArtist = "Ludwig";
  task.m_strAlbum = "Bagatelles";
  task.m_strYear = "1810";
  task.m_nTrackNumber = 7;
  task.m_nTotalTracks = 12;
  auto enc = CreateEncoderObject(ENCODER_FLAC_DLL);
  ASSERT_EQ(EncodeAll(*enc, Out("tags"), 44100, 2, Sine(2000, 2, 44100, 500), &task), MIVU_OK);
  const std::string tags = Metaflac({"--export-tags-to=-", Out("tags.flac")});
  // The expected text fixes both the field order and the zero-padded track number; TRACKTOTAL is a
  // separate field, not part of TRACKNUMBER.
  EXPECT_EQ(tags,
            "COMMENT=ripped for tests\nTITLE=Für Élise — ☃\nARTIST=Ludwig\nALBUM=Bagatelles\nTRACKNUMBER=07\n"
            "TRACKTOTAL=12\nENCODEDBY=Plym\nDATE=1810\n");  // no GENRE: it is empty; number and total apart
  // The tags went in through padding; the audio is untouched.
  EXPECT_EQ(RunProgram({"flac", "-s", "-t", Out("tags.flac")}).exitCode, 0);
  // ffprobe is a second, independent reader; its tag keys are upper-cased by ProbeFfprobe.
  EXPECT_EQ(ProbeFfprobe(Out("tags.flac")).tags["TITLE"], "Für Élise — ☃");

  // Track 0 has no number; without a task there are no comments at all.
  task.m_nTrackNumber = 0;
  // The task is reused with track 0, and only TRACKNUMBER must disappear.
  auto again = CreateEncoderObject(ENCODER_FLAC_DLL);
  ASSERT_EQ(EncodeAll(*again, Out("notrack"), 44100, 2, Sine(2000, 2, 44100, 500), &task), MIVU_OK);
  EXPECT_EQ(Metaflac({"--export-tags-to=-", Out("notrack.flac")}).find("TRACKNUMBER"), std::string::npos);
  auto bare = CreateEncoderObject(ENCODER_FLAC_DLL);
  ASSERT_EQ(EncodeAll(*bare, Out("bare"), 44100, 2, Sine(2000, 2, 44100, 500)), MIVU_OK);
  EXPECT_EQ(Metaflac({"--export-tags-to=-", Out("bare.flac")}), "");
}

TEST_F(EncoderFlacTest, UncreatableOutputIsReported) {
  auto enc = CreateEncoderObject(ENCODER_FLAC_DLL);
  ASSERT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
  // The "none" subfolder does not exist inside the output folder; the encoder appends ".flac" to
  // the name itself.
  EXPECT_EQ(enc->OpenStream(Out("none/x"), 44100, 2), MIVU_FILEOPEN_ERROR);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Could not open/create file: " + Out("none/x") + ".flac");
  // After a failed open, EncodeChunk refuses the data, but DeInitEncoder still succeeds.
  EXPECT_EQ(enc->EncodeChunk(Samples(8).data(), 8), MIVU_ERROR);
  EXPECT_EQ(enc->DeInitEncoder(), MIVU_OK);
}

}  // namespace
}  // namespace plym::test
