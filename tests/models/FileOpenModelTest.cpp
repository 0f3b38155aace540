/*
 * Tests CFileOpenModel, the file list behind the open dialog, on a small tree with set file sizes
 * and modification times and a symbolic link back up to the start folder. The model lists the
 * chosen folder by one or more extensions, optionally with sub-folders, and sorts by the clicked
 * column. After Open it hands out the chosen full names and their sub-folders below the start
 * folder, and it stores its layout in Config. BuildConversionTasks and RelativeSubDirectory turn
 * pairs of file and start folder into tasks whose output folder keeps that sub-folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "core/Config.h"
#include "core/Paths.h"
#include "models/FileOpenModel.h"
#include "support/TestSupport.h"

using plym::test::WriteFile;

namespace {

class FileOpenModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plym::CreateDirectories(m_dir / "in/a/b");
    // The sizes and times differ so that the size and date sorts are distinct: x.wav is 3 MiB at
    // time 300, z.wav is 1 MiB at 200, and y.WAV and c.mp3 are 10 bytes each.
    File("in/x.wav", 3 * 1048576, 300);
    File("in/a/y.WAV", 10, 100);
    File("in/a/b/z.wav", 1048576, 200);
    File("in/c.mp3", 10, 400);
    File("in/noext", 10, 500);
    // A link back up: listing must not loop.
    symlink((m_dir / "in").c_str(), (m_dir / "in/a/loop").c_str());
    Config().FileOpenRecursive = 0;
    Config().KeepDirLayout = 1;
  }
  void File(const std::string& name, size_t bytes, time_t mtime) {
    WriteFile(m_dir / name, std::string(bytes, 'x'));
    // Sets both the access time and the modification time to mtime seconds.
    struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
    utimes((m_dir / name).c_str(), times);
  }
  std::vector<std::string> Names(const CFileOpenModel& m) {
    std::vector<std::string> names;
    for (int i = 0; i < m.RowCount(); ++i) names.push_back(m.Row(i).name);
    return names;
  }

  plym::test::ScopedAppHome m_dir;
};

TEST_F(FileOpenModelTest, ListsByExtensionWithOrWithoutSubFolders) {
  CFileOpenModel m(m_dir / "in/", "WAV");
  // Without sub-folders only x.wav matches, and c.mp3 and noext are left out.
  EXPECT_EQ(Names(m), std::vector<std::string>({"x.wav"}));
  EXPECT_EQ(m.CellText(0, 1), "WAV");
  EXPECT_EQ(m.CellText(0, 3), m_dir / "in");
  // 3 * 1048576 bytes shows as 3.00 in the size column, right-aligned to ten characters.
  EXPECT_EQ(m.CellText(0, 4), "      3.00");
  EXPECT_EQ(m.CellText(0, 2).size(), 16u);  // "YYYY/MM/DD hh:mm"
  m.SetRecursive(true);
  // y.WAV is listed too, so extensions match regardless of case.
  EXPECT_EQ(Names(m), std::vector<std::string>({"x.wav", "y.WAV", "z.wav"}));
  CFileOpenModel both(m_dir / "in", "wav;Mp3");
  EXPECT_EQ(Names(both), std::vector<std::string>({"c.mp3", "x.wav"}));
  // A folder that does not exist lists the program directory.
  CFileOpenModel missing(m_dir / "nowhere", "WAV");
  EXPECT_EQ(missing.ListedDirectory(), plym::GetAppPath());
}

TEST_F(FileOpenModelTest, SortsByColumnAndReversesOnTheSameColumn) {
  CFileOpenModel m(m_dir / "in", "WAV;MP3");
  m.SetRecursive(true);
  struct Case {
    int column;
    std::vector<std::string> order;
  } cases[] = {
      {4, {"c.mp3", "y.WAV", "z.wav", "x.wav"}},  // sizes as numbers: 10, 10, 1 MB, 3 MB
      {4, {"x.wav", "z.wav", "c.mp3", "y.WAV"}},  // the same column again: reversed
      {2, {"y.WAV", "z.wav", "x.wav", "c.mp3"}},  // dates as dates
      {0, {"c.mp3", "x.wav", "y.WAV", "z.wav"}},
  };
  for (const Case& c : cases) {
    m.ClickColumn(c.column);
    EXPECT_EQ(Names(m), c.order) << "column " << c.column;
  }
}

TEST_F(FileOpenModelTest, OpenGivesFullNamesSubFoldersAndStoresTheLayout) {
  CFileOpenModel m(m_dir / "in", "WAV");
  m.SetRecursive(true);
  m.m_columnWidths[3] = 333;
  m.ClickColumn(4);
  // Sorted by size, rows 0 and 2 are y.WAV and x.wav.
  m.Open({0, 2});
  ASSERT_TRUE(m.HasFiles());
  std::vector<std::string> names;
  // NextFullName advances p and sets it to 0 after the last name.
  for (int p = 1; p != 0;) names.push_back(m.NextFullName(p));
  EXPECT_EQ(names, std::vector<std::string>({m_dir / "in/a/y.WAV", m_dir / "in/x.wav"}));
  EXPECT_EQ(m.SubDirectoryOf(m_dir / "in/a/b/z.wav"), "a/b/");
  EXPECT_EQ(m.SubDirectoryOf(m_dir / "in/x.wav"), "");
  EXPECT_EQ(m.SubDirectoryOf("/elsewhere/q.wav"), "");
  m.m_keepLayout = false;
  EXPECT_EQ(m.SubDirectoryOf(m_dir / "in/a/b/z.wav"), "");

  EXPECT_EQ(Config().FileOpenRecursive, 1);
  EXPECT_EQ(Config().KeepDirLayout, 1);
  CFileOpenModel again(m_dir / "in", "WAV");
  again.LoadLayout(Config().Ini());
  EXPECT_EQ(again.m_columnWidths[3], 333);
  // Column 0 was never widened and reads back as 123.
  EXPECT_EQ(again.m_columnWidths[0], 123);
  EXPECT_EQ(again.SortColumn(), 4);
  EXPECT_TRUE(again.Recursive());
}

TEST(ConversionTasks, OutputFolderKeepsTheLayoutBelowTheStartFolder) {
  CTrackTaskList tasks;
  ConversionRequest r;
  r.encoderId = 17;
  r.outputRoot = "/out";
  r.keepLayout = true;
  r.deleteSource = true;
  // The start folder may or may not end in a slash. A file outside it, such as /other/z.wav, goes
  // straight into the output root.
  ASSERT_EQ(BuildConversionTasks({{"/in/a/b/x.wav", "/in"}, {"/in/y.wav", "/in/"}, {"/other/z.wav", "/in"}}, r, tasks), 3);
  EXPECT_EQ(tasks.Get(0).m_strOutputDir, "/out/a/b/");
  EXPECT_EQ(tasks.Get(1).m_strOutputDir, "/out/");
  EXPECT_EQ(tasks.Get(2).m_strOutputDir, "/out/");
  EXPECT_EQ(tasks.Get(0).m_nEncoderId, 17);
  EXPECT_TRUE(tasks.Get(0).m_bDeleteWav);
  EXPECT_FALSE(tasks.Get(0).m_bRip);
  // A path that climbs out of the start folder with .. gets no sub-folder.
  EXPECT_EQ(RelativeSubDirectory("/in", "/in/../etc/x.wav", true), "");
}

}  // namespace
