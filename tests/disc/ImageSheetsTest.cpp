// Drelo.so on disc images in the layouts other programs write, and on broken ones: the TOC and the
// audio must be the ones the layout defines, in every reading mode; a broken image is refused with
// a message naming the sheet and the line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "demodisc/DiscImage.h"
#include "demodisc/SheetImages.h"
#include "disc/CDInfo.h"
#include "disc/DiscTestSupport.h"
#include "disc/DreloLibrary.h"

using namespace plym::test;
using namespace plym::image;

namespace {

// Bytes per raw audio sector. It turns sector numbers into byte offsets in the image data and in
// extracted output.
constexpr size_t kSector = 2352;

// Runs the real Drelo.so library against disc images written into the test environment. SetUp
// loads and starts the library, and TearDown shuts it down before unloading it.
class ImageSheets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.Load(BinDir() + "/Drelo.so")) << lib.Error();
    ASSERT_EQ(lib.Startup(env / "settings.ini"), DR_OK);
  }
  void TearDown() override {
    lib.Shutdown();
    lib.Unload();
  }
  // Adds the sheet as an image drive and makes it the selected drive. Later reads and TOC calls go
  // to this drive.
  void Use(const std::string& sheet) {
    const int drive = lib.AddImageDrive(sheet, false);
    ASSERT_GE(drive, 0);
    ASSERT_EQ(lib.SelectDrive(drive), DR_OK);
  }
  // Reads the current drive parameters, lets the caller change some of them, and writes them back.
  // Fields the callback leaves alone keep their current values.
  void SetParams(const std::function<void(DR_DriveParams&)>& change) {
    DR_DriveParams p{};
    ASSERT_EQ(lib.GetDriveParams(p), DR_OK);
    change(p);
    ASSERT_EQ(lib.SetDriveParams(p), DR_OK);
  }
  // Sectors first..last through the library; `status` gets the status that ended the read.
  std::string Extract(int32_t first, int32_t last, int32_t* status = nullptr) {
    int32_t bufferBytes = 0;
    std::string out;
    // When the read cannot start, the status is -1 and nothing is returned.
    if (lib.BeginRead(first, last, bufferBytes) != DR_OK) {
      if (status) *status = -1;
      return out;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(bufferBytes));
    // The flag is passed to every ReadChunk call and stays 0 for the whole read.
    volatile int32_t abortFlag = 0;
    int32_t rc;
    for (;;) {
      int32_t bytes = 0;
      rc = lib.ReadChunk(buf.data(), bytes, &abortFlag);
      // Data and jitter chunks are both appended. Any other status ends the loop and is what the
      // caller gets as `status`.
      if (rc != DR_READ_DATA && rc != DR_READ_JITTER) break;
      out.append(reinterpret_cast<char*>(buf.data()), size_t(bytes));
    }
    lib.EndRead();
    if (status) *status = rc;
    return out;
  }

  DiscTestEnvironment env;
  CDreloLibrary lib;
};

// Pairs a layout with the name that the instantiation below uses as the test's parameter name.
struct LayoutCase {
  const char* name;
  SheetLayout layout;
};

class ImageSheetLayouts : public ImageSheets, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ImageSheetLayouts, TocDiscIdAndAudioAreTheLayouts) {
  const SheetImage img = WriteSheetImage(GetParam().layout, env.home());
  Use(img.sheet);
  CDInfo info;
  ASSERT_EQ(info.ReadToc(lib), DR_OK) << lib.LastError();
  // The image's `starts` list ends with the lead-out, so the track count is one less than its
  // size.
  const int n = int(img.starts.size()) - 1;
  ASSERT_EQ(info.GetNumTracks(), n);
  std::vector<uint32_t> starts;
  for (int t = 1; t <= n; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(info.GetStartSector(t), img.starts[size_t(t - 1)]);
    EXPECT_EQ(info.IsAudioTrack(t), !img.data[size_t(t - 1)]);
    // Every track, the last one before a data track too, ends where the layout ends it.
    EXPECT_EQ(info.GetEndSector(t), img.ends[size_t(t - 1)] - 1);
    EXPECT_EQ(info.GetSaveEndSector(t), img.ends[size_t(t - 1)] - 1);
    starts.push_back(uint32_t(img.starts[size_t(t - 1)]));
  }
  // The entry at zero-based index n is the one after the last track, the lead-out, and it must
  // match the layout's lead-out sector.
  EXPECT_EQ(int32_t(info.GetTocEntry(n).dwStartSector), img.starts.back());
  EXPECT_EQ(info.CalculateDiscID(), ReferenceDiscId(starts, uint32_t(img.starts.back())));
  // The image holds exactly lead-out × 2352 bytes, so every byte offset used below lies inside it.
  ASSERT_EQ(img.disc.size(), size_t(img.starts.back()) * kSector);

  struct Mode {
    int secure, mode, jitterCorrection;
  };
  // The six modes cover plain reading, jitter correction alone, and secure reading in modes 0–3.
  // Mode 3 is run with jitter correction. Each mode reads with 27 sectors per request.
  for (const Mode m : {Mode{0, 0, 0}, Mode{0, 0, 1}, Mode{1, 0, 0}, Mode{1, 1, 0}, Mode{1, 2, 0}, Mode{1, 3, 1}}) {
    SCOPED_TRACE(testing::Message() << "secure " << m.secure << " mode " << m.mode << " jitter " << m.jitterCorrection);
    SetParams([&](DR_DriveParams& p) {
      p.bSecureReading = m.secure;
      p.nSecureMode = m.mode;
      p.bJitterCorrection = m.jitterCorrection;
      p.nSectorsPerRead = 27;
    });
    for (int t = 1; t <= n; ++t) {
      // Data tracks are not extracted. Only audio tracks are compared with the image.
      if (!info.IsAudioTrack(t)) continue;
      SCOPED_TRACE(t);
      const int32_t first = info.GetStartSector(t), last = info.GetSaveEndSector(t);
      int32_t status = 0;
      const std::string got = Extract(first, last, &status);
      EXPECT_EQ(status, DR_READ_DONE) << lib.LastError();
      // The whole track must come back. A track of sectors 0..299, for example, gives 300 × 2352 =
      // 705600 bytes.
      ASSERT_EQ(got.size(), size_t(last - first + 1) * kSector);
      // Each extracted char is converted to uint8_t before the comparison, so bytes from 0x80 up
      // match their image bytes.
      EXPECT_TRUE(std::equal(got.begin(), got.end(), img.disc.begin() + long(size_t(first) * kSector),
                             [](char a, uint8_t b) { return uint8_t(a) == b; }));
    }
    // No mode may report jitter when reading an image.
    EXPECT_EQ(lib.JitterErrorCount(), 0);
  }
}

// The lambda names each instantiated test after the layout, e.g.
// "Layouts/ImageSheetLayouts.TocDiscIdAndAudioAreTheLayouts/HiddenTrackOne".
INSTANTIATE_TEST_SUITE_P(Layouts, ImageSheetLayouts,
                         ::testing::Values(LayoutCase{"FilePerTrackGapsInPrevious", SheetLayout::FilePerTrackGapsInPrevious},
                                           LayoutCase{"HiddenTrackOne", SheetLayout::HiddenTrackOne},
                                           LayoutCase{"PregapPostgap", SheetLayout::PregapPostgap},
                                           LayoutCase{"FlacPerTrack", SheetLayout::FlacPerTrack},
                                           LayoutCase{"EnhancedCd", SheetLayout::EnhancedCd},
                                           LayoutCase{"EnhancedCdGivenGaps", SheetLayout::EnhancedCdGivenGaps},
                                           LayoutCase{"DataFirst", SheetLayout::DataFirst},
                                           LayoutCase{"TocFile", SheetLayout::TocFile},
                                           LayoutCase{"TocEnhanced", SheetLayout::TocEnhanced}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageSheets, CDTextInLatin1AndInTocBlocks) {
  const SheetImage cue = WriteSheetImage(SheetLayout::FilePerTrackGapsInPrevious, env.home());
  const SheetImage toc = WriteSheetImage(SheetLayout::TocFile, env.home());
  struct Case {
    const SheetImage& img;
    const char* album;
  };
  // The album title is checked for both the cue layout and the TOC-file layout.
  for (const Case c : {Case{cue, "Album"}, Case{toc, "Toc Album"}}) {
    SCOPED_TRACE(c.img.sheet);
    Use(c.img.sheet);
    CDInfo info;
    ASSERT_EQ(info.ReadToc(lib), DR_OK) << lib.LastError();
    info.Init();
    ASSERT_TRUE(info.ReadCDText(lib));
    EXPECT_EQ(info.GetTitle(), c.album);
    // Track names are zero-based. Tracks whose layout gives no title are not checked.
    for (size_t t = 0; t < c.img.titles.size(); ++t)
      if (!c.img.titles[t].empty()) {
        EXPECT_EQ(info.GetTrackName(int(t)), c.img.titles[t]);
      }
  }
}

// ASCII and two-byte UTF-8 text as UTF-16LE with a byte-order mark.
std::string Utf16(const std::string& utf8) {
  // The output starts with the little-endian byte-order mark, FF FE.
  std::string out = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    // A lead byte of 0xC0 or more is merged with the byte after it. For example, C3 A9 gives (0x03
    // << 6) | 0x29 = 0xE9, which is written as E9 00. An ASCII byte such as 'F' becomes 46 00.
    if (c >= 0xC0) c = (c & 0x1F) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    out.push_back(char(c & 0xFF));
    out.push_back(char(c >> 8));
  }
  return out;
}

// Images that cannot stand for a disc: each is refused before anything is read, with a reason
// naming the sheet (and the line where one is to blame).
TEST_F(ImageSheets, BrokenImagesAreRefusedWithTheReason) {
  // ok.bin holds 300 sectors, which is four seconds at 75 sectors per second (00:04:00). Times of
  // 00:05:00 (375 sectors) in the cases below therefore lie past its end.
  const std::string bin = std::string(300 * kSector, '\x11');
  WriteFile(env / "ok.bin", bin);
  // The file starts like an ELF executable, so it is neither audio nor a sheet.
  WriteFile(env / "garbage.bin", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0", 12) + std::string(500, '\x90'));
  // A named pipe gives a path that exists but is not a regular file.
  ASSERT_EQ(::mkfifo((env / "fifo.bin").c_str(), 0600), 0);
  struct Case {
    const char* file;
    std::string text;
    const char* reason;  // expected in the message, after "FILE:" or "FILE:LINE:"
  };
  const Case cases[] = {
      {"missing.cue", "FILE \"nothere.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", ":1: cannot find nothere.bin"},
      {"far.cue", "FILE ok.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 4000000:00:00\n",
       ":5: bad INDEX time"},
      {"past.cue", "FILE ok.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 00:05:00\n",
       ":5: INDEX lies past the end of"},
      {"order.cue", "FILE ok.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:02:00\n TRACK 02 AUDIO\n  INDEX 01 00:01:00\n",
       ":5: INDEX lies before the previous one"},
      {"gap.cue", "FILE ok.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 03 AUDIO\n  INDEX 01 00:01:00\n",
       ":4: track 3 follows track 1"},
      {"noindex.cue", "FILE ok.bin BINARY\n TRACK 01 AUDIO\n  INDEX 00 00:00:00\n", ":2: track 1 has no INDEX 01"},
      {"empty.cue", "REM nothing here\n", ": no TRACK in the cue sheet"},
      {"long.cue", "FILE ok.bin BINARY\n TRACK 01 AUDIO\n  PREGAP 120:00:00\n  INDEX 01 00:00:00\n",
       "more than a disc can hold"},
      {"hidden.cue", "FILE ok.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:03:00\n  POSTGAP 00:00:00\n",
       ""},  // valid: a hidden first track and nothing else odd
      {"utf16.cue", Utf16("FILE \"ok.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    TITLE \"\xC3\xA9t\xC3\xA9\"\r\n    INDEX 01 00:00:00\r\n"),
       ""},  // valid: written as UTF-16 with a byte-order mark
      {"fifo.cue", "FILE fifo.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", "fifo.bin is not a regular file"},
      {"binary.cue", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10) + "FILE", ":1: not a cue sheet"},
      {"elf.cue", "FILE garbage.bin WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", ":1: cannot read"},
      {"mode.cue", "FILE ok.bin BINARY\n TRACK 01 AUDIO/2352\n  INDEX 01 00:00:00\n", ":2: unknown track mode"},
      {"bad.toc", "CD_DA\nTRACK AUDIO\nFILE \"ok.bin\" 0\nFROBNICATE\n", ":4: unexpected FROBNICATE"},
      {"short.toc", "CD_DA\nTRACK AUDIO\nFILE \"ok.bin\" 00:01:00 00:04:00\n", ":3: the range asked for lies past the end"},
      {"fifo.toc", "TRACK AUDIO\nFILE \"fifo.bin\" 0\n", ":2: " /* then the path */},
      {"none.toc", "CD_DA\n", ": no TRACK in the toc file"},
      {"late.toc", "CD_DA\nTRACK AUDIO\nSTART 00:05:00\nFILE \"ok.bin\" 0\n", ":3: START lies at or past the end of track 1"},
      {"sessions.cue",
       "REM SESSION 02\nFILE ok.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\nREM SESSION 01\n TRACK 02 AUDIO\n"
       "  INDEX 01 00:01:00\n",
       ":5: session 01 follows session 2"},
      {"garbage.nrg", std::string(2000, 'x'), ": not a valid nrg image"},
      {"image.iso", "whatever", "is not a disc image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string sheet = env / c.file;
    WriteFile(sheet, c.text);
    Use(sheet);
    CDInfo info;
    // An empty reason marks an image that must load; for these, only ReadToc is checked.
    if (*c.reason == '\0') {
      EXPECT_EQ(info.ReadToc(lib), DR_OK) << lib.LastError();
      continue;
    }
    EXPECT_NE(info.ReadToc(lib), DR_OK);
    const std::string why = lib.LastError();
    // rfind with position 0 finds the sheet only at the very start, so the message must begin with
    // the sheet's path.
    EXPECT_EQ(why.rfind(sheet, 0), 0u) << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    int32_t bytes = 0;
    // After a refused image, a read must not start either.
    EXPECT_NE(lib.BeginRead(0, 10, bytes), DR_OK);
  }
}

TEST_F(ImageSheets, ReadsOutsideTheDiscAndShrunkenFilesFail) {
  const SheetImage img = WriteSheetImage(SheetLayout::HiddenTrackOne, env.home());
  Use(img.sheet);
  const int32_t leadOut = img.starts.back();
  int32_t bytes = 0;
  // The range ends on the lead-out sector itself, one past the last sector on the disc, so the
  // read is refused.
  EXPECT_NE(lib.BeginRead(leadOut - 1, leadOut, bytes), DR_OK);
  EXPECT_NE(lib.LastError().find("not on the disc"), std::string::npos) << lib.LastError();
  // 400000 × 4500 = 1,800,000,000, which still fits in int32_t. The refusal is about the range
  // lying far outside the disc, not about overflow.
  EXPECT_NE(lib.BeginRead(400000 * 4500, 400000 * 4500 + 10, bytes), DR_OK);

  // The bin loses its second half while the image is in use: the read fails and says why.
  ASSERT_EQ(lib.BeginRead(0, leadOut - 1, bytes), DR_OK);
  ASSERT_EQ(::truncate((env / "htoa.bin").c_str(), off_t(400 * kSector)), 0);
  std::vector<uint8_t> buf(static_cast<size_t>(bytes));
  volatile int32_t abortFlag = 0;
  int32_t rc = DR_READ_DATA;
  while (rc == DR_READ_DATA) rc = lib.ReadChunk(buf.data(), bytes, &abortFlag);
  EXPECT_EQ(rc, DR_READ_ERROR);
  EXPECT_NE(lib.LastError().find("shorter than when the image was read"), std::string::npos) << lib.LastError();
  lib.EndRead();
}

}  // namespace

namespace {

// The system-drive code paths (paranoia in every mode, the drive record's byte order, offsets,
// chunks larger than one request) run against libcdio's image driver standing in for a drive.
class DriveCodePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // The image has two tracks: 300 sectors of noise, then 200 of music. Seed 9 makes it the same
    // on every run.
    layout.seed = 9;
    layout.tracks = {{300, TrackContent::Noise, 0.8, "", ""}, {200, TrackContent::Music, 0.6, "", ""}};
    ASSERT_TRUE(WriteCueImage(layout, env / "drive.cue"));
    bin = ReadFile(env / "drive.bin");
    // The variable is set only around Load and Startup, so the library takes the cue as its one
    // system drive. That drive is not an image drive, so reads go through the system-drive code.
    setenv("PLYM_DRELO_TEST_DRIVES", (env / "drive.cue").c_str(), 1);
    ASSERT_TRUE(lib.Load(BinDir() + "/Drelo.so")) << lib.Error();
    ASSERT_EQ(lib.Startup(env / "settings.ini"), DR_OK);
    unsetenv("PLYM_DRELO_TEST_DRIVES");
    ASSERT_EQ(lib.DriveCount(), 1);
    ASSERT_FALSE(lib.IsImageDrive(0));
    ASSERT_EQ(lib.SelectDrive(0), DR_OK);
  }
  void TearDown() override {
    lib.Shutdown();
    lib.Unload();
  }
  std::string Extract(int32_t first, int32_t last) {
    int32_t bufferBytes = 0;
    std::string out;
    EXPECT_EQ(lib.BeginRead(first, last, bufferBytes), DR_OK) << lib.LastError();
    std::vector<uint8_t> buf(static_cast<size_t>(bufferBytes));
    volatile int32_t abortFlag = 0;
    for (int32_t bytes = 0;; bytes = 0) {
      const int32_t rc = lib.ReadChunk(buf.data(), bytes, &abortFlag);
      if (rc != DR_READ_DATA && rc != DR_READ_JITTER) break;
      out.append(reinterpret_cast<char*>(buf.data()), size_t(bytes));
    }
    lib.EndRead();
    return out;
  }

  DiscTestEnvironment env;
  CDreloLibrary lib;
  DiscLayout layout;
  std::string bin;
};

// Each case sets its parameters, then extracts both tracks and compares them with the bin bytes it
// should produce. In the cases, DriveTable[3] is 0 for a big-endian drive and 1 otherwise. Start
// and end offsets are set to the same value.
TEST_F(DriveCodePaths, EveryModeByteOrderAndOffsetGiveTheDiscsBytes) {
  struct Case {
    int secure, mode, jitterCorrection, bigEndian, startOffset, sectorsPerRead;
  };
  for (const Case c : {Case{0, 0, 0, 0, 0, 26}, Case{0, 0, 1, 0, 0, 26}, Case{1, 1, 0, 0, 0, 26}, Case{1, 2, 0, 0, 0, 7},
                       Case{1, 3, 0, 0, 0, 256}, Case{0, 0, 0, 1, 0, 256}, Case{0, 0, 1, 1, 0, 26},
                       Case{0, 0, 1, 0, 30, 26}, Case{0, 0, 0, 0, -30, 26}}) {
    SCOPED_TRACE(testing::Message() << "secure " << c.secure << "/" << c.mode << " jitter " << c.jitterCorrection
                                    << " big-endian " << c.bigEndian << " offset " << c.startOffset << " chunk "
                                    << c.sectorsPerRead);
    DR_DriveParams p{};
    ASSERT_EQ(lib.GetDriveParams(p), DR_OK);
    p.bSecureReading = c.secure;
    p.nSecureMode = c.mode;
    p.bJitterCorrection = c.jitterCorrection;
    p.DriveTable[3] = c.bigEndian ? 0 : 1;
    p.nStartOffset = p.nEndOffset = c.startOffset;
    p.nSectorsPerRead = c.sectorsPerRead;
    ASSERT_EQ(lib.SetDriveParams(p), DR_OK);
    for (const auto& [first, last] : {std::pair{0, 299}, std::pair{300, 499}}) {
      std::string want;
      // One offset unit moves the expected bytes by 4, one stereo 16-bit sample. With offset 30,
      // track 1 expects bin bytes 120..705719.
      const int64_t begin = int64_t(first) * kSector + c.startOffset * 4, end = int64_t(last + 1) * kSector + c.startOffset * 4;
      // Bytes before the bin's start or past its end are expected as zero. With offset -30, the
      // first 120 bytes of track 1 are zero.
      for (int64_t b = begin; b < end; ++b) want.push_back(b < 0 || b >= int64_t(bin.size()) ? '\0' : bin[size_t(b)]);
      // A drive that delivers big-endian samples is turned around by the library.
      std::string got = Extract(first, last);
      ASSERT_EQ(got.size(), want.size());
      // Swapping each byte pair undoes big-endian samples before the comparison.
      if (c.bigEndian)
        for (size_t i = 0; i + 1 < got.size(); i += 2) std::swap(got[i], got[i + 1]);
      EXPECT_TRUE(got == want) << first;
      EXPECT_EQ(lib.JitterErrorCount(), 0);
    }
  }
}

}  // namespace
