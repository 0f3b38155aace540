/*
 * Checks the trace log: module flags read from the [Debug] section of an ini file, which flag bits
 * let which trace macros write, the layout of a line, and how an empty, relative or deleted file
 * is handled. The fixture points the trace at a file in a temporary folder before each test.
 * Afterwards it clears the name and zeroes every flag, since g_traceFlags is global and would
 * otherwise carry over into the next test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "core/Trace.h"
#include "support/TestSupport.h"

namespace {

using plym::test::ReadFile;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTraceFile(file); }
  void TearDown() override {
    SetTraceFile("");
    for (int& f : g_traceFlags) f = 0;
  }
  int& Flags(TraceModule m) { return g_traceFlags[static_cast<int>(m)]; }
  ScopedTempDir dir;
  // Declared after dir so that dir already exists when this initializer builds the path from it.
  std::string file = dir / "MivuLog.txt";
};

TEST_F(TraceTest, FlagsComeFromSectionDebug) {
  WriteFile(dir / "s.ini", "[Debug]\nCDInfo=3\nEncoderWMA8Dll=52\nConfig=abc\n");
  LoadTraceFlags(dir / "s.ini");
  EXPECT_EQ(Flags(TraceModule::CDInfo), 3);
  EXPECT_EQ(Flags(TraceModule::EncoderWMA8Dll), 52);
  // A value that is not a number leaves the flag at 0, as does a module that is absent from the
  // section.
  EXPECT_EQ(Flags(TraceModule::Config), 0);
  EXPECT_EQ(Flags(TraceModule::AsyncEncoder), 0);
  EXPECT_STREQ(TraceModuleName(TraceModule::MivuView), "MivuView");
}

TEST_F(TraceTest, EachFlagBitSelectsItsLines) {
  struct Case {
    int flags;
    const char* tags;  // the header tags expected, in statement order
  };
  const Case cases[] = {
      {0, ""},
      {1, "ENTRY  :"},
      {2, "EXIT   :"},
      {4, "TRACE0 :"},
      {8, ""},
      {16, "TRACE2 :"},
      {32, "TRACE3 :"},
      {63, "ENTRY  :EXIT   :TRACE0 :TRACE2 :TRACE3 :"},
  };
  for (const Case& c : cases) {
    // Deleting the file first leaves only this case's lines in it.
    unlink(file.c_str());
    Flags(TraceModule::CDInfo) = c.flags;
    PLYM_TRACE_ENTRY(TraceModule::CDInfo, "CDInfo::GetEndSector( %d )", 3);
    PLYM_TRACE_EXIT(TraceModule::CDInfo, "CDInfo::GetEndSector( %d )", 3);
    PLYM_TRACE0(TraceModule::CDInfo, "Volume ID is calculated, value is 0x%x", 0xbeef);
    // Bit 8 lets none of these five statements write, so its case expects no lines.
    PLYM_TRACE2(TraceModule::CDInfo, "two");
    PLYM_TRACE3(TraceModule::CDInfo, "three");
    std::string text = ReadFile(file);
    std::string tags;
    // Group 4 captures the header tag. The time, the number in parentheses and the source path
    // ending in TraceTest.cpp must frame it, so tags collect in statement order.
    std::regex line(R"((\d\d):(\d\d):(\d\d) \(\d+\): \t[^\t]*TraceTest\.cpp\(\d+\):([A-Z0-9 ]+:)\t[^\n]+\n)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) tags += (*it)[4];
    EXPECT_EQ(tags, c.tags) << c.flags << "\n" << text;
  }
}

TEST_F(TraceTest, LineLayout) {
  // 5 is bit 1 (ENTRY) plus bit 4 (TRACE0).
  Flags(TraceModule::CDInfo) = 5;
  PLYM_TRACE_ENTRY(TraceModule::CDInfo, "CDInfo::ReadToc()");
  PLYM_TRACE0(TraceModule::CDInfo, "Volume ID is calculated, value is 0x%x", 0xbeef);
  std::string text = ReadFile(file);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d:\d\d:\d\d \(\d+\): \t\S+TraceTest\.cpp\(\d+\):ENTRY  :\tCDInfo::ReadToc\(\)\n)"
                                                R"(\d\d:\d\d:\d\d \(\d+\): \t\S+TraceTest\.cpp\(\d+\):TRACE0 :\tVolume ID is calculated, value is 0xbeef\n)")))
      << text;
}

TEST_F(TraceTest, NoFileNameMeansNoOutput) {
  SetTraceFile("");
  Flags(TraceModule::Config) = 63;
  PLYM_TRACE0(TraceModule::Config, "lost");
  EXPECT_EQ(ReadFile(file), "");
}

TEST_F(TraceTest, LongMessagesAreCutAndADeletedFileComesBack) {
  TraceWrite("%s", std::string(10000, 'x').c_str());
  // 10000 bytes come out as 8191 of them plus the newline.
  EXPECT_EQ(ReadFile(file), std::string(8191, 'x') + "\n");
  unlink(file.c_str());
  // TraceWrite adds no header, and the file unlinked above is created again.
  TraceWrite("again");
  EXPECT_EQ(ReadFile(file), "again\n");
}

TEST_F(TraceTest, RelativeNameFollowsTheCurrentDirectory) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  SetTraceFile("./MivuLog.txt");
  TraceWrite("here");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(ReadFile(file), "here\n");
}

}  // namespace
