/*
 * Checks the built-in text table by number: exact texts for chosen numbers, no text for numbers
 * outside it, and printf-style filling of a numbered text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/Language.h"

namespace {

struct Case {
  int id;
  const char* text;
};

TEST(StringTable, BuiltinTextsAreExact) {
  const Case cases[] = {
      {3039, "no artist"},
      {3060, "You don't have any tracks selected.  Please select one or more audio tracks from the list."},
      {3072, "Peak Value %4.2f dB = %3d %%"},
      {3090, "AudioTrack"},
      {3102, "read/write allowed\r\n"},
      {3127, "Unknown"},
      {3203, "Default"},
      {3231, "The drives cannot be reached with SCSI commands.\nUse the kernel's CD-ROM interface instead?"},
      {3232, "Open the folder for additional language files"},
  };
  for (const Case& c : cases) {
    const char* s = BuiltinString(c.id);
    ASSERT_NE(s, nullptr) << c.id;
    EXPECT_STREQ(s, c.text) << c.id;
  }
}

TEST(StringTable, NumbersWithoutTextHaveNone) {
  // BuiltinString gives nullptr for a number without text, while GetString turns that case into an
  // empty string.
  for (int id : {0, 6, 7, 99, 3000, 3122, 3233, 99999}) EXPECT_EQ(BuiltinString(id), nullptr) << id;
  EXPECT_EQ(GetString(6), "");
}

TEST(StringTable, FormatStringFillsArguments) {
  EXPECT_EQ(FormatString(3078, "track01"), "To file: track01");
  // The arguments fill the format in order: 3 is padded to " 3" and 12.5 is printed as "12.50".
  EXPECT_EQ(FormatString(3140, 3, 12.5, 100), " 3 track (12.50 MB) Free disk space   100 MB");
}

}  // namespace
