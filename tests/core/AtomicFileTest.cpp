// The one opener of outside-reachable files: whatever stands at the path (a FIFO, a link to a file
// outside, a folder, a huge file), nothing blocks, nothing is written through a link, and the reason
// is given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/AtomicFile.h"
#include "core/LanguageFile.h"
#include "support/TestSupport.h"

using plym::test::ReadFile;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

namespace {

// The kind of object put at the path before each call is tried on it.
enum class Planted { Fifo, Link, Folder, Huge };

// One row per planted object. An empty writeReason means the write calls are not refused for what
// stands there; AppendToFile then fails on its size cap instead.
struct Expect {
  Planted planted;
  const char* name;
  bool readFollowing;  // ReadWholeFile with Links::Follow succeeds
  const char* readReason;    // the reason with Links::Refuse (empty: it succeeds)
  const char* writeReason;   // the reason of AppendToFile and OpenForWriting
  bool replaced;             // WriteFileAtomically replaces what stands there
};

TEST(AtomicFile, WhateverStandsAtThePathNothingBlocksOrWritesThroughALink) {
  const Expect cases[] = {
      {Planted::Fifo, "FIFO", false, "is a FIFO, not a regular file", "is a FIFO, not a regular file", true},
      {Planted::Link, "link", true, "is a symbolic link", "is a symbolic link", true},
      {Planted::Folder, "folder", false, "is a directory", "is a directory", false},
      {Planted::Huge, "huge file", false, "is larger than 64 MiB", "", true},
  };
  for (const Expect& c : cases) {
    ScopedTempDir dir;
    const std::string outside = dir / "outside", path = dir / "file";
    WriteFile(outside, "not yours\n");
    switch (c.planted) {
      case Planted::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
      case Planted::Link: std::filesystem::create_symlink(outside, path); break;
      case Planted::Folder: std::filesystem::create_directory(path); break;
      case Planted::Huge: {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        // ftruncate sets a size of 2^32 bytes (4 GiB) without writing data. That is above both the
        // 64 MiB read limit and the 4 MiB append cap used below.
        ASSERT_EQ(ftruncate(fd, off_t(1) << 32), 0);
        close(fd);
        break;
      }
    }
    std::string text, error;
    EXPECT_EQ(plym::ReadWholeFile(path, text, plym::kMaxTextFileBytes, &error), c.readFollowing) << c.name << error;
    error.clear();
    // With Links::Refuse every case fails, the link included, and the reason names what stands at
    // the path.
    EXPECT_FALSE(plym::ReadWholeFile(path, text, plym::kMaxTextFileBytes, &error, plym::Links::Refuse)) << c.name;
    EXPECT_NE(error.find(c.readReason), std::string::npos) << c.name << ": " << error;

    error.clear();
    // The cap of 4u << 20 bytes is 4 MiB, which is where the huge file's "is larger than 4 MiB"
    // comes from.
    const bool appended = plym::AppendToFile(path, "line\n", 0644, &error, 4u << 20);
    EXPECT_FALSE(appended) << c.name;
    EXPECT_NE(error.find(*c.writeReason ? c.writeReason : "is larger than 4 MiB"), std::string::npos) << c.name << ": " << error;
    error.clear();
    const int fd = plym::OpenForWriting(path, 0644, &error);
    if (*c.writeReason) {
      EXPECT_LT(fd, 0) << c.name;
      EXPECT_NE(error.find(c.writeReason), std::string::npos) << c.name << ": " << error;
    }
    if (fd >= 0) close(fd);
    // A call that followed the link would have changed the outside file, so it is checked after
    // the writes and again after the atomic write.
    EXPECT_EQ(ReadFile(outside), "not yours\n") << c.name;

    // Only the folder stays in place. Every other kind is replaced by the new file, and the link
    // is replaced, not written through.
    EXPECT_EQ(plym::WriteFileAtomically(path, "new\n", 0644, error), c.replaced) << c.name << ": " << error;
    EXPECT_EQ(ReadFile(outside), "not yours\n") << c.name;
    if (c.replaced) {
      EXPECT_EQ(ReadFile(path), "new\n") << c.name;
    }
    EXPECT_EQ(plym::FileProblemText(path, "why", true), "Could not write " + path + ": why");
  }
}

TEST(AtomicFile, ALanguageFileThatIsAFifoIsNotRead) {
  ScopedTempDir dir;
  const std::string path = dir / "german.mivu.lang";
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  LanguageTables tables;
  // Opening a FIFO for reading waits for a writer. Since none ever comes, the test would hang if
  // the loader opened it that way.
  EXPECT_FALSE(LoadLanguageFile(path, tables));  // returns at once
}

}  // namespace
