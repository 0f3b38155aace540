#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/Paths.h"
#include "disc/GenreTable.h"
#include "support/TestSupport.h"

namespace {

using plym::test::ReadFile;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

class GenreTableTest : public ::testing::Test {
 protected:
  // Loads the table from a user file holding `content` (no file when null).
  int Load(const char* content) {
    if (content) WriteFile(file, content);
    return table.LoadGenreFile(file);
  }
  ScopedTempDir dir;
  std::string file = dir / "MivuGenres.txt";
  CGenreTable table;
};

TEST_F(GenreTableTest, BuiltInsHaveExactNamesNumbersAndCategories) {
  EXPECT_EQ(Load(nullptr), 150);
  struct Case {
    int number;
    const char* name;
    const char* category;
  };
  const Case cases[] = {
      {0, "Blues", "blues"},          {8, "Jazz", "blues"},
      {9, "Metal", "jazz"},           {10, "New Age", "blues"},
      {11, "Oldies", "newage"},       {12, "Other", "rock"},
      {16, "Reggae", "reggae"},       {24, "Soundtrack", "soundtrack"},
      {32, "Classical", "classical"}, {2, "Country", "country"},
      {38, "Gospel", "folk"},         {62, "Pop/Funk", "rock"},
      {78, "Rock & Roll", "rock"},    {120, "Duet", "classical"},
      {133, "Negerpunk", "newage"},   {144, "Trash Metal", "rock"},
      {145, "Anime", "misc"},         {147, "Synthpop", "rock"},
      {254, "Data", "data"},          {255, "Unknown", "misc"},
  };
  for (const Case& c : cases) {
    int i = table.IndexOfNumber(c.number);
    ASSERT_GE(i, 0) << c.number;
    EXPECT_EQ(table.NameAt(i), c.name) << c.number;
    EXPECT_EQ(table.CategoryAt(i), c.category) << c.number;
    EXPECT_FALSE(table.IsUser(i));
  }
  // Built-ins are in number order, 0..147 then 254 and 255.
  for (int i = 0; i < 148; ++i) EXPECT_EQ(table.NumberAt(i), i);
  EXPECT_EQ(table.NumberAt(148), 254);
  EXPECT_EQ(table.NumberAt(149), 255);
  EXPECT_EQ(table.NumberAt(150), -1);
  // A missing user file is created, empty.
  EXPECT_TRUE(plym::FileExists(file));
  EXPECT_EQ(ReadFile(file), "");
}

TEST_F(GenreTableTest, Lookups) {
  Load(nullptr);
  EXPECT_EQ(table.NameOfNumber(200), "Unknown");
  EXPECT_EQ(table.NameOfNumber(254), "Data");
  EXPECT_EQ(table.NameOfNumber(17), "Rock");
  EXPECT_EQ(table.IndexOfNumber(200), -1);
  EXPECT_EQ(table.FindName("  hip-hop \t"), 7);
  EXPECT_EQ(table.FindName("Hip Hop"), -1);
  EXPECT_EQ(table.CategoryOfGenre("JAZZ"), "blues");
  EXPECT_EQ(table.CategoryOfGenre("No Such Genre"), "misc");
}

TEST_F(GenreTableTest, UserFileIsReadAndRewrittenNormalised) {
  // Kept: a new genre, a new name under an existing number, extra fields and blanks trimmed; lines
  // that are not entries (short lines, negative numbers, anything else) stay where they are.
  // Dropped: a repeat of a built-in in another case, a repeat.
  int count = Load(
      "255\tPsytrance\tmisc\n"
      "8\tjazz\tblues\n"
      "17\t  Krautrock \t rock \textra\r\n"
      "\t\t300\t\tBig Number\t\tnewage\n"
      "-1\tNegative\tmisc\n"
      "12\tTwoFields\n"
      "garbage line\n"
      "\n"
      "255\tPSYTRANCE\tmisc\n");
  EXPECT_EQ(count, 153);
  EXPECT_EQ(ReadFile(file), "255\tPsytrance\tmisc\n17\tKrautrock\trock\n\t\t300\t\tBig Number\t\tnewage\n"
                            "-1\tNegative\tmisc\n12\tTwoFields\ngarbage line\n\n");
  int i = table.FindName("psytrance");
  ASSERT_GE(i, 0);
  EXPECT_EQ(table.NumberAt(i), 255);
  EXPECT_TRUE(table.IsUser(i));
  EXPECT_EQ(table.NameOfNumber(8), "Jazz");
}

TEST_F(GenreTableTest, LinesTheTableCannotHoldStayByteForByte) {
  // Numbers ID3 version 1 cannot hold, numbers that are none, an overlong line, odd line ends and a
  // last line without its end: the genres are known (as number 255), their lines never change.
  const std::string longLine = "200\tLong\t" + std::string(300, 'x');
  const std::string before = "300\tBig\trock\r\nabc\tWord\tfolk\n# note\r\r\n" + longLine + "\n7x\tSeven\tjazz\nodd last";
  Load(before.c_str());
  EXPECT_EQ(ReadFile(file), before);
  const struct {
    const char* name;
    int number;
    const char* category;
  } known[] = {{"Big", 255, "rock"}, {"Word", 255, "folk"}, {"Long", 200, nullptr}, {"Seven", 255, "jazz"}};
  for (const auto& k : known) {
    int i = table.FindName(k.name);
    ASSERT_GE(i, 0) << k.name;
    EXPECT_EQ(table.NumberAt(i), k.number) << k.name;
    if (k.category) {
      EXPECT_EQ(table.CategoryAt(i), k.category) << k.name;
    }
  }
  EXPECT_EQ(table.NameOfNumber(44), "Space");  // 300 is not 44
  EXPECT_EQ(table.NameOfNumber(0), "Blues");   // nor is "abc" 0

  // What the user and the program add goes after them; the rest stays as it was.
  EXPECT_TRUE(table.EnsureGenre("Brand New Genre", file));
  EXPECT_EQ(ReadFile(file), before + "\n255\tBrand New Genre\tmisc\n");
  // The edit dialog keeps the lines of rows left as they were and writes changed rows anew.
  std::vector<GenreEditRow> rows = table.UserRows();
  for (GenreEditRow& r : rows)
    if (r.name == "Word") r.category = "blues";
  ASSERT_TRUE(table.ApplyEditedRows(rows, file));
  const std::string edited = ReadFile(file);
  EXPECT_NE(edited.find("300\tBig\trock\r\n"), std::string::npos) << edited;
  EXPECT_NE(edited.find(longLine + "\n"), std::string::npos);
  EXPECT_EQ(edited.find("abc\tWord"), std::string::npos) << edited;
  EXPECT_NE(edited.find("255\tWord\tblues\n"), std::string::npos) << edited;
}

TEST_F(GenreTableTest, OverlongLineIsCutNotSplit) {
  std::string line = "255\tLong\t" + std::string(300, 'x') + "\n";
  Load(line.c_str());
  ASSERT_EQ(table.GenreCount(), 151);
  EXPECT_EQ(table.CategoryAt(150).size(), 254u - 9u);
}

TEST_F(GenreTableTest, AddGenreKeepsOneEntryPerNumberAndName) {
  table.AddBuiltIns();
  EXPECT_EQ(table.AddGenre(17, "ROCK", "misc", true), 150);
  EXPECT_EQ(table.AddGenre(18, " Rock ", "rock", true), 151);  // another number: a new entry
  EXPECT_EQ(table.NameAt(150), "Rock");
  EXPECT_EQ(table.FindName("rock"), 17);  // the first one wins
}

TEST_F(GenreTableTest, EnsureGenreAddsUnknownGenreAndSavesIt) {
  Load(nullptr);
  EXPECT_TRUE(table.EnsureGenre("Nu Jazz", file));
  EXPECT_FALSE(table.EnsureGenre("nu jazz", file));
  EXPECT_FALSE(table.EnsureGenre("Blues", file));
  EXPECT_EQ(table.CategoryOfGenre("Nu Jazz"), "misc");
  EXPECT_EQ(ReadFile(file), "255\tNu Jazz\tmisc\n");
}

TEST_F(GenreTableTest, EditDialogOk) {
  Load("255\tOld\tmisc\n");
  ASSERT_EQ(table.UserRows().size(), 1u);
  GenreEditRow fresh = table.NewRow();
  EXPECT_EQ(fresh.name, "New Genre");
  EXPECT_EQ(fresh.category, "blues");  // the category of the table's first entry
  EXPECT_EQ(fresh.number, 255);

  std::vector<GenreEditRow> rows = {
      {"rock", "rock", 300}, {"Zydeco", "folk", -5}, {"Alpha", "misc", 0}, {"Beta", "misc", 1}};
  ASSERT_TRUE(table.ApplyEditedRows(rows, file));
  EXPECT_EQ(ReadFile(file), "0\tAlpha\tmisc\n1\tBeta\tmisc\n0\tZydeco\tfolk\n255\trock\trock\n");
  // Sorted by name, byte order: "Rock" precedes "rock", and "Old" is gone.
  auto entries = table.Entries();
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const GenreEntry& a, const GenreEntry& b) { return a.name < b.name; }));
  auto at = [&](const char* name) {
    return std::find_if(entries.begin(), entries.end(), [&](const GenreEntry& e) { return e.name == name; });
  };
  EXPECT_LT(at("Rock"), at("rock"));
  EXPECT_EQ(table.FindName("old"), -1);

  const std::pair<int, int> clamps[] = {{-5, 0}, {0, 0}, {1, 1}, {254, 254}, {255, 255}, {300, 255}};
  for (auto [in, want] : clamps) EXPECT_EQ(ClampGenreNumber(in), want) << in;
}

TEST_F(GenreTableTest, SaveFailureIsReported) {
  table.AddGenre(255, "X", "misc", true);
  WriteFile(dir / "a-file", "");
  EXPECT_FALSE(table.SaveGenreFile(dir / "a-file/MivuGenres.txt"));
}

TEST_F(GenreTableTest, ConcurrentReadersAndWritersStayConsistent) {
  Load(nullptr);
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) table.EnsureGenre("Genre " + std::to_string(i), "");
  });
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(table.CategoryOfGenre("Jazz"), "blues");
    table.Entries();
  }
  writer.join();
  EXPECT_EQ(table.GenreCount(), 350);
}

}  // namespace
