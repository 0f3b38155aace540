/*
 * Checks CIniFile against the behaviour its tests name: reading values by section and key,
 * rewriting a file so that only the key lines it sets change, and merging writes from several
 * objects that loaded the same path. Each test builds its files in a fresh ScopedTempDir and reads
 * the result back as raw bytes or through a new CIniFile. Changes made with SetValue reach the
 * disk only when Flush is called.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "core/IniFile.h"
#include "support/TestSupport.h"

using plym::test::ReadFile;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

// Keys and sections match without regard to case, and the first match wins. Integer reads take a
// leading number, so "12x" gives 12 and "abc" gives 0. The default comes back only when the key is
// missing or its value is empty.
TEST(IniFile, ReadsWithPrivateProfileSemantics) {
  ScopedTempDir dir;
  WriteFile(dir / "a.ini",
            "; comment kept\r\n[General]\r\nKey=first\r\nkey=second\r\nNum=12x\r\nBad=abc\r\nEmpty=\r\n"
            "garbage line\r\n[general]\r\nOther=1\r\n");
  CIniFile ini(dir / "a.ini");
  struct Case { const char* section; const char* key; const char* want; } cases[] = {
      {"General", "Key", "first"},  // first match wins, case-insensitive keys
      {"GENERAL", "KEY", "first"},
      {"General", "Missing", "dflt"},
      {"Nope", "Key", "dflt"},
      {"General", "Empty", ""},
  };
  for (auto& c : cases) EXPECT_EQ(ini.GetValue(c.section, c.key, std::string("dflt")), c.want) << c.key;
  EXPECT_EQ(ini.GetValue("General", "Num", 5), 12);
  EXPECT_EQ(ini.GetValue("General", "Bad", 5), 0);
  EXPECT_EQ(ini.GetValue("General", "Empty", 5), 5);
  EXPECT_EQ(ini.GetValue("General", "Missing", 5), 5);
}

TEST(IniFile, LongValuesAreCutTo1023) {
  ScopedTempDir dir;
  WriteFile(dir / "a.ini", "[S]\nK=" + std::string(2000, 'x') + "\n");
  CIniFile ini(dir / "a.ini");
  EXPECT_EQ(ini.GetValue("S", "K", std::string()).size(), 1023u);
}

TEST(IniFile, SetValueReplacesInPlaceOrAppendsAndKeepsUnknownLines) {
  ScopedTempDir dir;
  // Setting "a"/"X" rewrites the existing "x=1" line with the caller's spelling "X=5". A new key
  // such as z goes after the section's last non-blank line ("stray"), ahead of the blank line. A
  // new section C is appended after a blank line. The written file has mode 0600.
  WriteFile(dir / "a.ini", "[A]\nx=1\n; note\nstray\n\n[B]\ny=2\n");
  CIniFile ini(dir / "a.ini");
  ini.SetValue("a", "X", 5);
  ini.SetValue("A", "z", "new");
  ini.SetValue("C", "w", "c");
  ASSERT_TRUE(ini.Flush());
  EXPECT_EQ(ReadFile(dir / "a.ini"), "[A]\nX=5\n; note\nstray\nz=new\n\n[B]\ny=2\n\n[C]\nw=c\n");
  struct stat st;
  ASSERT_EQ(stat((dir / "a.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniFile, RewritesKeepEveryOtherByte) {
  // Line ends of every kind, a 10 MB line, a last line without its end: a rewrite changes the key
  // lines it sets (each keeping its own line end) and adds new ones with the file's line end.
  const std::string big(10u << 20, 'v');
  // The x line keeps its own line end ("\r\r\n" in the first case), while added lines use "\r\n"
  // there. A last line without an end ("stray") gets one before z is appended.
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"CR CR LF", "[A]\r\r\nx=1\r\r\nodd\r\r\n", "[A]\r\r\nx=2\r\r\nodd\r\r\nz=3\r\n\r\n[B]\r\ny=4\r\n"},
      {"no last line end", "[A]\nx=1\nstray", "[A]\nx=2\nstray\nz=3\n\n[B]\ny=4\n"},
      {"lone CR inside", "; a\rb\n[A]\nx=1\n", "; a\rb\n[A]\nx=2\nz=3\n\n[B]\ny=4\n"},
      {"long lines", "[A]\n" + big + "\nx=1\nLong=" + big + "\r\n",
       "[A]\n" + big + "\nx=2\nLong=" + big + "\r\nz=3\n\n[B]\ny=4\n"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    WriteFile(dir / "a.ini", c.before);
    CIniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.GetValue("A", "x", 0), 1) << c.what;
    ini.SetValue("A", "x", 2);
    ini.SetValue("A", "z", 3);
    ini.SetValue("B", "y", 4);
    ASSERT_TRUE(ini.Flush()) << c.what;
    const std::string after = ReadFile(dir / "a.ini");
    EXPECT_TRUE(after == c.after) << c.what << ": " << after.substr(0, 200);
    // The 10 MB Long value survives the rewrite byte for byte but reads back cut to 1023. Cases
    // without Long read "", which has size 0.
    EXPECT_EQ(CIniFile(dir / "a.ini").GetValue("A", "Long", std::string()).size(), c.before.find("Long=") == std::string::npos ? 0u : 1023u);
  }
}

TEST(IniFile, MissingFileGivesDefaultsAndFlushCreatesIt) {
  ScopedTempDir dir;
  CIniFile ini(dir / "new.ini");
  EXPECT_EQ(ini.GetValue("S", "K", 7), 7);
  ini.SetValue("S", "K", 8);
  ASSERT_TRUE(ini.Flush());
  EXPECT_EQ(CIniFile(dir / "new.ini").GetValue("S", "K", 0), 8);
}

TEST(IniFile, LineBreaksInValuesCannotAddKeys) {
  ScopedTempDir dir;
  CIniFile ini(dir / "a.ini");
  ini.SetValue("S", "Comment", "one\r\n[Other]\nInjected=1");
  ASSERT_TRUE(ini.Flush());
  CIniFile back(dir / "a.ini");
  // Line break characters are dropped, not replaced, so the injected text stays inside the one
  // value.
  EXPECT_EQ(back.GetValue("S", "Comment", std::string()), "one[Other]Injected=1");
  EXPECT_FALSE(back.HasKey("Other", "Injected"));
}

TEST(IniFile, WritersSharingTheFileKeepEachOthersChanges) {
  ScopedTempDir dir;
  const std::string path = dir / "shared.ini";
  plym::test::WriteFile(path, "; kept\n[S]\nA=0\n");
  CIniFile a(path), b(path);  // two processes that loaded the same file
  a.SetValue("S", "A", "from a");
  ASSERT_TRUE(a.Flush());
  b.SetValue("S", "B", "from b");
  // b sets A to the value it loaded, which counts as no change. Its Flush merges only B into the
  // file that a wrote, so "from a" survives.
  b.SetValue("S", "A", "0");  // what b loaded: unchanged, so never written back over a's value
  ASSERT_TRUE(b.Flush());
  CIniFile back(path);
  EXPECT_EQ(back.GetValue("S", "A", std::string()), "from a");
  EXPECT_EQ(back.GetValue("S", "B", std::string()), "from b");
  EXPECT_EQ(back.ToText().rfind("; kept\n", 0), 0u);

  // Many writers at once, each with its own key: every key arrives.
  std::vector<std::thread> writers;
  // Each thread uses its own CIniFile on the shared path. Every Flush must merge with whatever the
  // other threads wrote before it, or keys would be lost.
  for (int i = 0; i < 16; ++i)
    writers.emplace_back([&path, i] {
      CIniFile mine(path);
      mine.SetValue("Many", "K" + std::to_string(i), i);
      EXPECT_TRUE(mine.Flush());
    });
  for (auto& t : writers) t.join();
  CIniFile all(path);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(all.GetValue("Many", "K" + std::to_string(i), -1), i);
}

TEST(IniFile, AFailedFlushSaysWhyAndKeepsTheChange) {
  ScopedTempDir dir;
  // A directory at the path makes Flush fail. The change stays pending, so the same object
  // succeeds once the directory is removed.
  std::filesystem::create_directory(dir / "settings.ini");  // the settings path is a folder
  CIniFile ini(dir / "settings.ini");
  ini.SetValue("S", "K", 1);
  EXPECT_FALSE(ini.Flush());
  EXPECT_FALSE(ini.LastError().empty());
  EXPECT_TRUE(ini.HasPendingChanges());
  std::filesystem::remove(dir / "settings.ini");
  EXPECT_TRUE(ini.Flush());
  EXPECT_EQ(CIniFile(dir / "settings.ini").GetValue("S", "K", 0), 1);
  for (auto& e : std::filesystem::directory_iterator(dir.path()))  // no temporary file left behind
    EXPECT_EQ(e.path().filename(), "settings.ini");
}
