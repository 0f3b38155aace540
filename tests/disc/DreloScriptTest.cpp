// The album record and the library client against the scriptable library double: TOCs no image
// can hold, injected read errors and jitter, and the loader's failure path.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Language.h"
#include "core/UserInterface.h"
#include "disc/CDInfo.h"
#include "disc/DiscTestSupport.h"
#include "disc/DreloLibrary.h"

using namespace plym::test;

namespace {

class DreloScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib.Load(BinDir() + "/DreloScript.so")) << lib.Error();
    ASSERT_EQ(lib.Startup(env / "settings.ini"), DR_OK);
  }
  void TearDown() override {
    lib.Shutdown();
    lib.Unload();
  }
  // Writes a script and makes it the active drive.
  void UseScript(const std::string& text) {
    // The counter is static, so it keeps counting across every test in the process and each call
    // gets a new file name (drive1.script, drive2.script, …). A test that calls UseScript twice
    // therefore never overwrites the script of a drive it has already added.
    static int n = 0;
    std::string path = env / ("drive" + std::to_string(++n) + ".script");
    WriteFile(path, text);
    int index = lib.AddImageDrive(path, false);
    ASSERT_GE(index, 0);
    ASSERT_EQ(lib.SelectDrive(index), DR_OK);
  }
  // Holds one ReadChunk result: the status it returned and the byte count it reported for that
  // chunk.
  struct Chunk {
    int32_t status, bytes;
  };
  // Reads sectors first..last in chunks, keeping the status and byte count of each chunk.
  // BeginRead reports the buffer size, and the buffer is allocated once and reused for every
  // chunk. Jitter statuses do not end the loop. DR_READ_DONE or DR_READ_ERROR ends it, and that
  // final status is kept as the last element. EndRead runs after the loop in either case.
  std::vector<Chunk> ReadAll(int32_t first, int32_t last) {
    int32_t bufferBytes = 0;
    EXPECT_EQ(lib.BeginRead(first, last, bufferBytes), DR_OK);
    std::vector<uint8_t> buf(static_cast<size_t>(bufferBytes));
    std::vector<Chunk> chunks;
    for (;;) {
      Chunk c{};
      c.status = lib.ReadChunk(buf.data(), c.bytes, nullptr);
      chunks.push_back(c);
      if (c.status == DR_READ_DONE || c.status == DR_READ_ERROR) break;
    }
    lib.EndRead();
    return chunks;
  }

  DiscTestEnvironment env;
  CDreloLibrary lib;
};

TEST_F(DreloScript, OddTablesOfContents) {
  struct Case {
    const char* name;
    std::string script;
    int tracks;
    int32_t track1Start;
  };
  std::string ninetyNine;
  // Track t starts at (t - 1) * 300, so track 99 starts at 29400 and the lead-out at 29700 ends
  // it.
  for (int t = 1; t <= 99; ++t) ninetyNine += "track " + std::to_string(t) + " audio " + std::to_string((t - 1) * 300) + "\n";
  ninetyNine += "leadout 29700\n";
  // The script declares 120 entries, and track t starts at t * 100. The record is expected to keep
  // 99 tracks, with track 1 at sector 100.
  std::string tooMany = "count 120\n";
  for (int t = 1; t <= 120; ++t) tooMany += "track " + std::to_string(t) + " audio " + std::to_string(t * 100) + "\n";
  const Case cases[] = {
      {"first entry far out", "track 1 audio 400000\ntrack 2 audio 9000\nleadout 20000\n", 2, 0},
      {"ninety-nine tracks", ninetyNine, 99, 0},
      {"more than ninety-nine", tooMany, 99, 100},
      {"odd starts", "track 1 audio 33\ntrack 2 audio 4711\ntrack 3 data 60001\nleadout 70007\n", 3, 33},
      {"numbers not from one", "track 5 audio 0\ntrack 6 audio 1000\nleadout 2000\n", 2, -1},
  };
  // Each case adds a fresh drive through UseScript. SCOPED_TRACE labels any failure with the case
  // name. A track1Start of -1 is the expectation when no entry is numbered 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseScript(c.script);
    CDInfo info;
    ASSERT_EQ(info.ReadToc(lib), DR_OK);
    EXPECT_EQ(info.GetNumTracks(), c.tracks);
    EXPECT_EQ(info.GetStartSector(1), c.track1Start);
  }
}

TEST_F(DreloScript, UnknownTrackNumbersGetDefaultNames) {
  UseScript("track 5 audio 0\ntrack 6 data 1000\nleadout 2000\n");
  CDInfo info;
  ASSERT_EQ(info.ReadToc(lib), DR_OK);
  // Init fills in the default names, which depend on the TOC that ReadToc has just loaded.
  info.Init();
  // No entry is numbered 1 or 2, so both slots take the data-track name.
  EXPECT_EQ(info.GetTrackName(0), "DataTrack 01");
  EXPECT_EQ(info.GetTrackName(1), "DataTrack 02");
  // Slots are zero-based but names count from one: slot 2 is "03" and slot 49 is "50". Slots past
  // the entries the record matched keep the audio name.
  EXPECT_EQ(info.GetTrackName(2), "AudioTrack 03");
  EXPECT_EQ(info.GetTrackName(49), "AudioTrack 50");
}

TEST_F(DreloScript, ReadErrorAndJitterComeBackAsStatuses) {
  // The disc has 1000 sectors. The script sets a read error at sector 500 and jitter at sectors
  // 130 and 300.
  UseScript("track 1 audio 0\nleadout 1000\nreaderror 500\njitter 130\njitter 300\n");
  DR_DriveParams p{};
  ASSERT_EQ(lib.GetDriveParams(p), DR_OK);
  // With 100 sectors per request, chunks cover 0–99, 100–199 and so on. Sector 130 falls in the
  // second chunk, 300 in the fourth and the error at 500 in the sixth. That gives the expected
  // sequence DATA, JITTER, DATA, JITTER, DATA, ERROR, and no chunk is read after the error.
  p.nSectorsPerRead = 100;
  ASSERT_EQ(lib.SetDriveParams(p), DR_OK);

  std::vector<Chunk> chunks = ReadAll(0, 999);
  std::vector<int32_t> statuses;
  for (const Chunk& c : chunks) statuses.push_back(c.status);
  EXPECT_EQ(statuses, (std::vector<int32_t>{DR_READ_DATA, DR_READ_JITTER, DR_READ_DATA, DR_READ_JITTER,
                                            DR_READ_DATA, DR_READ_ERROR}));
  EXPECT_EQ(lib.JitterErrorCount(), 2);
  int32_t first = -1, last = -1;
  // The last jittered chunk was sectors 300–399, so that whole request is the reported range, not
  // just sector 300.
  ASSERT_EQ(lib.LastJitterRange(first, last), DR_OK);
  EXPECT_EQ(first, 300);
  EXPECT_EQ(last, 399);

  // Sectors 600–649 lie past the read error, and 50 sectors fit in one request. The read gives one
  // data chunk of 50 sectors, then DONE, and progress reaches 100.
  chunks = ReadAll(600, 649);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].status, DR_READ_DATA);
  EXPECT_EQ(chunks[0].bytes, 50 * DR_SECTOR_BYTES);
  EXPECT_EQ(chunks[1].status, DR_READ_DONE);
  EXPECT_EQ(lib.ReadProgress(), 100);
}

TEST_F(DreloScript, NoDiscAndEmptyCDText) {
  UseScript("nodisc\ntrack 1 audio 0\nleadout 100\n");
  CDInfo info;
  // The "nodisc" line makes ReadToc fail, and the record keeps zero tracks.
  EXPECT_NE(info.ReadToc(lib), DR_OK);
  EXPECT_EQ(info.GetNumTracks(), 0);
  EXPECT_FALSE(lib.UnitReady());
  // A second script without "nodisc" gets a new drive and is selected before CD-Text is asked for.
  UseScript("track 1 audio 0\nleadout 100\n");
  EXPECT_FALSE(info.ReadCDText(lib));  // the library has no CD-Text: the reader says no
}

// Records what the loader tells the user.
struct RecordingUI : plym::IUserInterface {
  std::vector<std::string> messages;
  bool yes = false;
  void ShowMessage(const std::string& text, plym::MessageKind) override { messages.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    messages.push_back(text);
    return yes;
  }
  plym::OverwriteAnswer AskOverwrite(const std::string&) override { return plym::OverwriteAnswer::No; }
  int ChooseMatch(const std::string&, const std::vector<std::string>&) override { return -1; }
};

TEST(LoadDreloLibrary, MissingFileIsReportedAndTheProgramGoesOn) {
  DiscTestEnvironment env;
  auto ui = std::make_shared<RecordingUI>();
  // SetUserInterface returns the interface it replaces. That interface is put back at the end so
  // later tests do not talk to this recorder.
  auto previous = plym::SetUserInterface(ui);
  // A library file that does not exist makes the loader return 1. The user gets one message naming
  // the path, and the process keeps running.
  EXPECT_EQ(LoadDreloLibrary(env / "nowhere/Drelo.so"), 1);
  ASSERT_EQ(ui->messages.size(), 1u);
  EXPECT_NE(ui->messages[0].find("nowhere/Drelo.so"), std::string::npos);
  EXPECT_FALSE(DreloLib().IsLoaded());
  EXPECT_EQ(DreloLib().LoadToc(), DR_ERROR);  // every operation reports the library as unavailable

  // The double loads through the same path, and its settings land in the settings file at Save.
  EXPECT_EQ(LoadDreloLibrary(BinDir() + "/DreloScript.so"), DR_OK);
  env.config().Save();
  EXPECT_NE(ReadFile(env.config().GetIniFileName()).find("[DreloScript]"), std::string::npos);
  UnloadDreloLibrary();
  plym::SetUserInterface(previous);
}

TEST(LoadDreloLibrary, EnvironmentNamesTheLibraryFile) {
  // The third argument, 1, overwrites any existing value. The path is returned as given, and the
  // variable is removed again so later tests do not see it.
  setenv("PLYM_DRELO", "/some/where/DreloScript.so", 1);
  EXPECT_EQ(FindDreloLibraryFile(), "/some/where/DreloScript.so");
  unsetenv("PLYM_DRELO");
}

}  // namespace

namespace {

// Each case sets PLYM_DRELO_STARTUP to a status for the double's start-up, then checks three
// things: the loader's result, the one message the user saw or was asked, and the transport
// chosen. With status 8 or 12 the user is asked message 3231. Yes gives DR_OK and the native
// transport, and no returns 8 with the ASPI transport. Statuses 9, 10 and 11 are returned
// unchanged with their own messages and ASPI, whatever the answer.
TEST(LoadDreloLibrary, StartupStatusTable) {
  struct Case {
    const char* status;
    bool answer;
    int result;
    int messageId;  // the text the user sees (or is asked)
    int transport;
  };
  const Case cases[] = {
      {"8", true, DR_OK, 3231, DR_TRANSPORT_NATIVE},   {"8", false, 8, 3231, DR_TRANSPORT_ASPI},
      {"12", true, DR_OK, 3231, DR_TRANSPORT_NATIVE},  {"9", true, 9, 3206, DR_TRANSPORT_ASPI},
      {"10", true, 10, 3205, DR_TRANSPORT_ASPI},       {"11", true, 11, 3207, DR_TRANSPORT_ASPI},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Each case gets its own environment and recorder, so messages and settings from one case
    // never reach the next.
    DiscTestEnvironment env;
    auto ui = std::make_shared<RecordingUI>();
    ui->yes = c.answer;
    auto previous = plym::SetUserInterface(ui);
    setenv("PLYM_DRELO_STARTUP", c.status, 1);
    EXPECT_EQ(LoadDreloLibrary(BinDir() + "/DreloScript.so"), c.result);
    // The variable is removed right after the load, so only that load sees the status.
    unsetenv("PLYM_DRELO_STARTUP");
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0], GetString(c.messageId));
    EXPECT_EQ(DreloLib().GetTransport(), c.transport);
    UnloadDreloLibrary();
    plym::SetUserInterface(previous);
  }
}

}  // namespace
