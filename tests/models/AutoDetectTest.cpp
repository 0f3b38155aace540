// Drive auto-detection over the library double: Pass/Fail per combination as the double dictates,
// the measured byte order, the log, Abort, OK storing the chosen drive table and Close restoring
// the record.
#include <cmath>
#include <cstring>

#include "core/Language.h"
#include "models/SettingsTestSupport.h"
#include "models/settings/AutoDetect.h"

using namespace plym::settings;

namespace plym::test {
namespace {

class AutoDetect : public SettingsTest {
 protected:
  // Runs the whole probe synchronously. It fails the test if the probe has not finished within 60
  // seconds and returns whatever rows exist.
  std::vector<CAutoDetectModel::Row> Run(CAutoDetectModel& probe) {
    probe.Start();
    EXPECT_TRUE(probe.WaitFinished(std::chrono::seconds(60)));
    return probe.Rows();
  }
  // The row of a combination: rows go ATAPI, method, enable, density (innermost).
  static size_t RowOf(int atapi, int method, int enable, int densityIndex) {
    // Density varies fastest, then enable, then method, then ATAPI, so RowOf(0,0,0,1) is 1 and
    // RowOf(0,0,1,0) is 3.
    return size_t(((atapi * kReadMethodCount + method) * 2 + enable) * 3 + densityIndex);
  }
};

TEST_F(AutoDetect, ListsPassAndFailAsTheDriveAnswers) {
  AddDrive(std::string(kDisc) +
           "readmethod 2 fail\n"              // Nec never reads
           "readmethod 1 silence enable=0\n"  // Standard without mode select reads nothing
           "readmethod 3 swapped\n"           // Sony delivers big-endian samples
           "readmethod 5 fail atapi=1 density=130\n");
  CAutoDetectModel probe(lib, env / "autodetect.txt");
  const auto rows = Run(probe);
  ASSERT_EQ(rows.size(), size_t(kAutoDetectRows));
  for (int atapi = 0; atapi < 2; ++atapi)
    for (int method = 0; method < kReadMethodCount; ++method)
      for (int enable = 0; enable < 2; ++enable)
        for (int d = 0; d < 3; ++d) {
          const CAutoDetectModel::Row& row = rows[RowOf(atapi, method, enable, d)];
          // This mirrors the script: method 2 always fails, method 1 fails with enable 0, and
          // method 5 fails with ATAPI at density index 2, the code 130 named in the script.
          const bool fail = method == 2 || (method == 1 && enable == 0) || (method == 5 && atapi == 1 && d == 2);
          SCOPED_TRACE(row.cells[0] + " " + row.cells[1] + " " + row.cells[2] + " " + row.cells[3]);
          EXPECT_EQ(row.pass, !fail);
          EXPECT_EQ(row.cells[5], fail ? "Fail" : "Pass");
          // The byte-order column reads "-" for a failed try and "Big" only for the swapped method
          // 3.
          EXPECT_EQ(row.cells[4], fail ? "-" : method == 3 ? "Big" : "Little");
          EXPECT_EQ(row.table[0], 19);
          EXPECT_EQ(row.table[1], method);
          EXPECT_EQ(row.table[2], 0);
          // Entry 3 is 0 only for a passing try of the swapped method; every other row, failed
          // rows included, holds 1.
          EXPECT_EQ(row.table[3], fail ? 1 : method == 3 ? 0 : 1);
          EXPECT_EQ(row.table[4], enable);
          EXPECT_EQ(row.table[5], kDensityCodes[size_t(d)]);
          EXPECT_EQ(row.table[6], atapi);
        }
  // The density column prints the code as two hex characters, so 130 shows as "82" and code 4 as "
  // 4" on the next line.
  EXPECT_EQ(rows[RowOf(1, 7, 1, 2)].cells, (std::array<std::string, 6>{"Read C1 ", "Yes", "standard", "82", "Little", "Pass"}));
  EXPECT_EQ(rows[RowOf(0, 0, 0, 1)].cells[3], " 4");

  const std::string log = ReadFile(probe.LogPath());
  // The log must begin with the drive name, the tab-separated header and then the very first row,
  // which is MMC without ATAPI at density index 0.
  EXPECT_EQ(log.rfind("Start Auto probing info for drive " + std::string(Params().DriveName) + " \n\n"
                      "ATAPI\tREAD\t\tENABLE\t\t%DENS\tENDIAN\tRESULT\n"
                      "No\tMMC     \tnone\t 0\tLittle\tPass\n",
                      0),
            0u)
      << log;
  EXPECT_NE(log.find("No\tNec     \tstandard\t82\t-\tFail\n"), std::string::npos);
}

TEST_F(AutoDetect, OkStoresTheChosenTableAndCloseRestoresTheRecord) {
  AddDrive(kDisc);
  DR_DriveParams start = Params();
  start.nSectorsPerRead = 20;
  lib.SetDriveParams(start);
  {
    CAutoDetectModel probe(lib, env / "autodetect.txt");
    const auto rows = Run(probe);
    // Choosing no row gives back the localized message; choosing a valid row gives back nothing
    // and writes that row's table.
    EXPECT_EQ(probe.Ok(-1), GetString(3176));
    ASSERT_FALSE(probe.Ok(int(RowOf(1, 6, 1, 1))));
    const DR_DriveParams p = Params();
    // This is row (1,6,1,1) from the loops above: 19, method 6, 0, 1, enable 1, density code 4,
    // ATAPI 1.
    const int32_t expected[7] = {19, 6, 0, 1, 1, 4, 1};
    EXPECT_EQ(std::memcmp(p.DriveTable, expected, sizeof expected), 0);
    // The record keeps what the tries left in it.
    EXPECT_EQ(p.nSectorsPerRead, 10);
    EXPECT_EQ(p.nRetries, 0);
  }
  CAutoDetectModel probe(lib, env / "autodetect.txt");
  Run(probe);
  probe.Close();
  // Close restores the record as this second probe found it, and that record already held what the
  // first probe's Ok stored.
  EXPECT_EQ(Params().nSectorsPerRead, 10);
  EXPECT_EQ(Params().DriveTable[1], 6);
}

TEST_F(AutoDetect, AbortListsOnlyTheTriesMadeAndEachCanBeChosen) {
  AddDrive(kDisc);
  const DR_DriveParams before = Params();
  CAutoDetectModel probe(lib, env / "autodetect.txt");
  std::atomic<int> seen{0};
  probe.SetListener([&] {
    // The abort is requested from the listener on its fifth call; the counter is atomic because it
    // may be bumped off the test thread.
    if (++seen == 5) probe.RequestAbort();
  });
  const auto rows = Run(probe);
  EXPECT_GE(rows.size(), 5u);
  EXPECT_LT(rows.size(), size_t(kAutoDetectRows));
  // The last row of an aborted run can still be chosen: Ok gives back nothing.
  EXPECT_FALSE(probe.Ok(int(rows.size()) - 1));
  probe.Close();
  const DR_DriveParams after = Params();
  // Close after an abort must return every byte of the record, including any fields the tries
  // changed.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(AutoDetect, ASilentFirstTrackOrNoDiscFailsEveryTry) {
  // A silent first track and a missing disc are each run on their own drive, and every row must
  // fail.
  for (const std::string& script : {std::string("samples silence\n") + kDisc, std::string("nodisc\n") + kDisc}) {
    AddDrive(script);
    CAutoDetectModel probe(lib, env / "autodetect.txt");
    for (const auto& row : Run(probe)) EXPECT_EQ(row.cells[5], "Fail");
  }
}

TEST_F(AutoDetect, MeasuresTheByteOrderOfSmoothAudio) {
  std::vector<uint8_t> le, be;
  for (int i = 0; i < 2000; ++i) {
    // A sine of amplitude 8000 changes slowly from sample to sample, which is what the measurement
    // relies on: read in the right order it is smooth, and it returns 1 for little-endian and 0
    // for big-endian data.
    const int16_t v = int16_t(8000 * std::sin(i / 20.0));
    le.push_back(uint8_t(v & 0xFF));
    le.push_back(uint8_t(uint16_t(v) >> 8));
    be.push_back(uint8_t(uint16_t(v) >> 8));
    be.push_back(uint8_t(v & 0xFF));
  }
  EXPECT_EQ(MeasureByteOrder(le.data(), le.size()), 1);
  EXPECT_EQ(MeasureByteOrder(be.data(), be.size()), 0);
  // The six widths sum to 550 of the 600 given.
  EXPECT_EQ(CAutoDetectModel::ColumnWidths(600), (std::array<int, 6>{100, 100, 100, 75, 75, 100}));
}

}  // namespace
}  // namespace plym::test
