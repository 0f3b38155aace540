// Drelo.so on disc images: TOC, CD-Text, extraction in every ripping method, offsets, settings and
// the image drive's tray. The expected bytes come straight from the image's bin file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/IniFile.h"
#include "demodisc/DiscImage.h"
#include "disc/CDInfo.h"
#include "disc/DiscTestSupport.h"
#include "disc/DreloLibrary.h"

using namespace plym::test;
using namespace plym::image;

namespace {

// Each test gets a fresh program directory, loads Drelo.so from BinDir() and starts it on that
// directory's settings file. It then writes a three-track cue/bin image and selects it as an image
// drive kept for this run only. The bin bytes are kept as the expected data.
class DreloImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.Load(BinDir() + "/Drelo.so")) << lib.Error();
    ASSERT_EQ(lib.Startup(env / "settings.ini"), DR_OK);
    layout.title = "Album Ünïcode";
    layout.performer = "Artist";
    layout.seed = 7;
    // The tracks are 150, 200 and 120 sectors long, and only the second has a performer of its
    // own.
    layout.tracks = {{150, TrackContent::Noise, 0.8, "First", ""},
                   {200, TrackContent::Music, 0.5, "Second", "Guest"},
                   {120, TrackContent::Noise, 0.8, "Third", ""}};
    cue = env / "disc.cue";
    std::string error;
    ASSERT_TRUE(WriteCueImage(layout, cue, &error)) << error;
    bin = ReadFile(env / "disc.bin");
    drive = lib.AddImageDrive(cue, false);
    ASSERT_GE(drive, 0);
    ASSERT_EQ(lib.SelectDrive(drive), DR_OK);
  }
  void TearDown() override {
    // Shutdown runs before Unload because it is a call into the library's code.
    lib.Shutdown();
    lib.Unload();
  }

  // Reads sectors first..last through the library; the status of the last chunk in `status`.
  std::string Extract(int32_t first, int32_t last, int32_t* status = nullptr) {
    int32_t bufferBytes = 0;
    // BeginRead reports through bufferBytes how large the buffer for each ReadChunk must be, and
    // no chunk exceeds it.
    EXPECT_EQ(lib.BeginRead(first, last, bufferBytes), DR_OK);
    std::vector<uint8_t> buf(static_cast<size_t>(bufferBytes));
    std::string out;
    int32_t rc;
    // Never set, so only the library's status ends the read.
    volatile int32_t abortFlag = 0;
    for (;;) {
      int32_t bytes = 0;
      rc = lib.ReadChunk(buf.data(), bytes, &abortFlag);
      // Any status other than data or jitter-corrected data ends the loop and is the status handed
      // back.
      if (rc != DR_READ_DATA && rc != DR_READ_JITTER) break;
      EXPECT_LE(bytes, bufferBytes);
      out.append(reinterpret_cast<char*>(buf.data()), size_t(bytes));
    }
    lib.EndRead();
    if (status) *status = rc;
    return out;
  }

  void SetParams(const std::function<void(DR_DriveParams&)>& change) {
    // Reading the current parameters first keeps every field that the change does not touch.
    DR_DriveParams p{};
    ASSERT_EQ(lib.GetDriveParams(p), DR_OK);
    change(p);
    ASSERT_EQ(lib.SetDriveParams(p), DR_OK);
  }

  DiscTestEnvironment env;
  CDreloLibrary lib;
  DiscLayout layout;
  std::string cue, bin;
  int drive = -1;
};

TEST_F(DreloImage, TocMatchesTheImage) {
  CDInfo info;
  ASSERT_EQ(info.ReadToc(lib), DR_OK);
  ASSERT_EQ(info.GetNumTracks(), 3);
  std::vector<int32_t> starts = TrackStarts(layout);
  for (int t = 1; t <= 3; ++t) {
    EXPECT_EQ(info.GetStartSector(t), starts[size_t(t - 1)]);
    EXPECT_TRUE(info.IsAudioTrack(t));
  }
  EXPECT_EQ(info.GetTocEntry(3).btTrack, DR_TOC_LEADOUT);
  EXPECT_EQ(int32_t(info.GetTocEntry(3).dwStartSector), starts[3]);
  EXPECT_EQ(lib.DriveName(drive), cue);
  EXPECT_TRUE(lib.IsImageDrive(drive));
}

TEST_F(DreloImage, CDTextOfTheImageReachesTheRecord) {
  std::vector<uint8_t> block;
  ASSERT_EQ(lib.LoadCDText(block), DR_OK);
  // The block holds at least the header and one pack, and nothing but whole 18-byte packs after
  // the header.
  ASSERT_GE(block.size(), 4u + 18u);
  EXPECT_EQ((block.size() - 4) % 18, 0u);
  CDInfo info;
  ASSERT_EQ(info.ReadToc(lib), DR_OK);
  info.Init();
  ASSERT_TRUE(info.ReadCDText(lib));
  EXPECT_EQ(info.GetTitle(), "Album Ünïcode");
  EXPECT_EQ(info.GetArtist(), "Artist");
  EXPECT_EQ(info.GetTrackName(0), "First");
  EXPECT_EQ(info.GetTrackName(1), "Guest / Second");
  EXPECT_EQ(info.GetTrackName(2), "Third");
}

struct Method {
  const char* name;
  // Copied into bSecureReading, nSecureMode and bJitterCorrection of the drive parameters.
  int secure, mode, jitterCorrection;
};

class DreloMethods : public DreloImage, public ::testing::WithParamInterface<Method> {};

TEST_P(DreloMethods, ExtractionEqualsTheImageBytes) {
  const Method m = GetParam();
  SetParams([&](DR_DriveParams& p) {
    p.bSecureReading = m.secure;
    p.nSecureMode = m.mode;
    p.bJitterCorrection = m.jitterCorrection;
    p.nSectorsPerRead = 7;  // chunks that do not divide the track
  });
  std::vector<int32_t> starts = TrackStarts(layout);
  for (int t = 0; t < 3; ++t) {
    SCOPED_TRACE(t + 1);
    int32_t status = -1;
    // Each track is read from its start to one sector before the next start, and the lead-out
    // closes the last track.
    std::string got = Extract(starts[size_t(t)], starts[size_t(t) + 1] - 1, &status);
    EXPECT_EQ(status, DR_READ_DONE);
    ASSERT_EQ(got.size(), size_t(layout.tracks[size_t(t)].sectors) * kSectorBytes);
    // The chunked result must equal the image bytes at the same offset, so 7-sector chunks must
    // join without gap or overlap.
    EXPECT_TRUE(got == bin.substr(size_t(starts[size_t(t)]) * kSectorBytes, got.size()));
  }
  // After the last read, which ends at the lead-out, progress is complete and no jitter errors
  // were counted.
  EXPECT_EQ(lib.ReadProgress(), 100);
  EXPECT_EQ(lib.JitterErrorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllMethods, DreloMethods,
                         ::testing::Values(Method{"plain", 0, 0, 0}, Method{"overlap", 0, 0, 1},
                                           Method{"secure0", 1, 0, 0}, Method{"secure1", 1, 1, 0},
                                           Method{"secure2", 1, 2, 0}, Method{"secure3", 1, 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DreloImage, OffsetsShiftTheRangeAndPadOutsideTheDisc) {
  struct Case {
    int32_t startOffset, endOffset, first, last;
  };
  const int32_t leadOut = TrackStarts(layout).back();
  // Offsets count 4-byte sample frames. The third case starts 40 bytes before sector 0, and the
  // fourth reaches 100 bytes past the lead-out sector.
  for (const Case c : {Case{30, 30, 150, 349}, Case{-30, -30, 150, 349}, Case{-10, 0, 0, 9},
                       Case{0, 25, leadOut - 5, leadOut - 1}}) {
    SCOPED_TRACE(c.startOffset);
    SetParams([&](DR_DriveParams& p) {
      p.nStartOffset = c.startOffset;
      p.nEndOffset = c.endOffset;
      p.bJitterCorrection = 0;
    });
    std::string got = Extract(c.first, c.last);
    // For offsets of 30 over sectors 150..349 both ends move by 120 bytes, and the length stays
    // 200 sectors. Bytes outside the image are expected as zeros.
    int64_t begin = int64_t(c.first) * kSectorBytes + c.startOffset * 4;
    int64_t end = (int64_t(c.last) + 1) * kSectorBytes + c.endOffset * 4;
    std::string want;
    for (int64_t b = begin; b < end; ++b)
      want.push_back(b < 0 || b >= int64_t(bin.size()) ? '\0' : bin[size_t(b)]);
    EXPECT_TRUE(got == want) << got.size() << " vs " << want.size();
  }
}

TEST_F(DreloImage, SwapChannelsAndPeakLevel) {
  SetParams([](DR_DriveParams& p) { p.bSwapChannels = 1; });
  std::string got = Extract(150, 151);
  std::string want = bin.substr(150 * kSectorBytes, 2 * kSectorBytes);
  ASSERT_EQ(got.size(), want.size());
  int32_t peak = 0;
  for (size_t i = 0; i < want.size(); i += 4) {
    // The two 2-byte halves of each 4-byte frame are exchanged.
    EXPECT_EQ(got.substr(i, 2), want.substr(i + 2, 2));
    EXPECT_EQ(got.substr(i + 2, 2), want.substr(i, 2));
    for (size_t k : {i, i + 2}) {
      // The peak is taken from the little-endian 16-bit samples of both channels as an absolute
      // value in 32 bits, so -32768 gives 32768.
      int16_t v = int16_t(uint8_t(want[k]) | uint8_t(want[k + 1]) << 8);
      peak = std::max(peak, std::abs(int32_t(v)));
    }
  }
  EXPECT_EQ(lib.PeakLevel(), peak);
}

TEST_F(DreloImage, AbortEndsTheRead) {
  int32_t bufferBytes = 0;
  ASSERT_EQ(lib.BeginRead(0, 100, bufferBytes), DR_OK);
  std::vector<uint8_t> buf(static_cast<size_t>(bufferBytes));
  volatile int32_t abortFlag = 1;
  int32_t bytes = -1;
  // A flag that is already set before the first chunk ends the read at once with no bytes.
  EXPECT_EQ(lib.ReadChunk(buf.data(), bytes, &abortFlag), DR_READ_DONE);
  EXPECT_EQ(bytes, 0);
  lib.EndRead();
}

TEST_F(DreloImage, BadRequestsFail) {
  int32_t bufferBytes = 0;
  // A first sector after the last one, and a negative first sector, are both refused.
  EXPECT_EQ(lib.BeginRead(10, 5, bufferBytes), DR_ERROR);
  EXPECT_EQ(lib.BeginRead(-1, 5, bufferBytes), DR_ERROR);
  EXPECT_EQ(lib.SelectDrive(99), DR_ERROR);
  EXPECT_LT(lib.AddImageDrive("", false), 0);
  EXPECT_EQ(lib.RemoveImageDrive(99), DR_ERROR);
}

TEST_F(DreloImage, EjectedImageDriveHasNoDisc) {
  int state = -1;
  EXPECT_TRUE(lib.UnitReady());
  ASSERT_EQ(lib.IsMediaLoaded(state), DR_OK);
  // 0 means a disc is present, and after the tray is opened any other value is reported.
  EXPECT_EQ(state, 0);
  ASSERT_EQ(lib.Eject(true), DR_OK);
  EXPECT_FALSE(lib.UnitReady());
  lib.IsMediaLoaded(state);
  EXPECT_NE(state, 0);
  EXPECT_NE(lib.LoadToc(), DR_OK);
  ASSERT_EQ(lib.Eject(false), DR_OK);
  EXPECT_EQ(lib.LoadToc(), DR_OK);
  EXPECT_EQ(lib.PlayStatus(), DR_PLAY_NONE);  // images never play through the drive
}

TEST_F(DreloImage, SettingsKeepPersistentImageDrivesWithTheirRecords) {
  // The image from SetUp is added again, this time marked to be kept in the settings.
  int kept = lib.AddImageDrive(cue, true);
  EXPECT_EQ(kept, drive);  // the same image is not listed twice
  std::string other = env / "other.cue";
  DiscLayout small;
  small.tracks = {{10, TrackContent::Silence, 0, "", ""}};
  ASSERT_TRUE(WriteCueImage(small, other));
  ASSERT_GE(lib.AddImageDrive(other, false), 0);  // for this run only
  SetParams([](DR_DriveParams& p) {
    p.nSectorsPerRead = 13;
    p.nSecureMode = 2;
    p.DriveTable[5] = 130;
    p.reserved320[3] = 0x5A;  // bytes the library does not use come back as stored
  });
  CIniFile ini(env / "settings.ini");
  ASSERT_EQ(lib.StoreSettings(ini), DR_OK);
  // StoreSettings fills the ini object, and Flush writes it to the settings file that Startup
  // reads below.
  ASSERT_TRUE(ini.Flush());

  lib.Shutdown();
  ASSERT_EQ(lib.Startup(env / "settings.ini"), DR_OK);
  // After the restart the drive list holds just the persistent image, at index 0.
  ASSERT_EQ(lib.DriveCount(), 1);
  EXPECT_EQ(lib.DriveName(0), cue);
  DR_DriveParams p{};
  ASSERT_EQ(lib.GetDriveParams(p), DR_OK);
  EXPECT_EQ(p.nSectorsPerRead, 13);
  EXPECT_EQ(p.nSecureMode, 2);
  EXPECT_EQ(p.DriveTable[5], 130);
  EXPECT_EQ(p.reserved320[3], 0x5A);
}

}  // namespace
