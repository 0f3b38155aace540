// The one encode loop: chunking, the temporary output and its commit, abort, and the files a job
// owns (temporary outputs, its private folder, moves across file systems).
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <numeric>

#include "core/Paths.h"
#include "encoders/Encode.h"
#include "pipeline/EncodeSession.h"
#include "pipeline/OwnedFiles.h"
#include "streams/AudioFile.h"
#include "support/TestSupport.h"

namespace {

using plym::test::ReadFile;
using plym::test::ScopedTempDir;
using plym::test::WriteFile;

// Writes the samples it is given, raw, and remembers the size of every hand-over: the chunk sizes
// are what the loop promises the encoders.
class RecordingEncoder : public CEncoder {
 public:
  explicit RecordingEncoder(uint32_t chunk, bool failOpen = false) : m_chunkSize(chunk), m_failOpen(failOpen) {
    strExtention = "raw";
    m_bChunkSupport = true;
  }
  int GetSettingsPage() override { return 0; }
  int OpenStream(const std::string& name, int, int channels) override {
    m_nInputChannels = channels;
    m_fpOut = fopen((name + "." + strExtention).c_str(), "wb");
    if (!m_fpOut || m_failOpen) return MIVU_ERROR;
    m_dwInBufferSize = m_chunkSize;
    return MIVU_OK;
  }
  int EncodeChunk(int16_t* s, uint32_t n) override {
    sizes.push_back(n);
    return fwrite(s, 2, n, m_fpOut) == n ? MIVU_OK : MIVU_FILEWRITE_ERROR;
  }
  int CloseStream() override { return BaseCloseStream(); }
  int DeInitEncoder() override { return BaseDeInitEncoder(); }

  std::vector<uint32_t> sizes;

 private:
  uint32_t m_chunkSize;
  bool m_failOpen;
};


TEST(EncodeSession, EveryChunkIsWholeButTheLastAndTheAudioArrivesInOrder) {
  struct Case {
    uint32_t total;
    std::vector<uint32_t> blocks;  // sizes the caller writes, repeated
    bool background;
  } cases[] = {
      {4000, {1000}, false},       // a multiple of the chunk: no short chunk
      {4000, {700, 300}, true},    // blocks that straddle chunks
      {4302, {4302}, false},       // one big block: four chunks and a rest
      {4302, {2, 6, 2}, true},     // tiny blocks, in the background
      {0, {}, true},               // nothing at all
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    auto encoder = std::make_shared<RecordingEncoder>(1000);
    CEncoderTask task;
    task.m_strFile = dir / "in.wav";
    task.m_strOutputDir = dir.path();
    CEncodeSession::Options options;
    options.background = c.background;
    options.fifoSlots = 4;
    CEncodeSession session(encoder, task, options);
    ASSERT_EQ(session.Init(), MIVU_OK);
    ASSERT_EQ(task.m_strOutFile, dir / "in.raw");
    ASSERT_EQ(session.Open(44100, 2), MIVU_OK);
    std::vector<int16_t> audio(c.total);
    std::iota(audio.begin(), audio.end(), int16_t(1));
    std::vector<int16_t> copy = audio;  // Write may overwrite what it is given
    for (uint32_t at = 0, i = 0; at < c.total; ++i) {
      uint32_t n = std::min(c.blocks[i % c.blocks.size()], c.total - at);
      ASSERT_EQ(session.Write(copy.data() + at, n), MIVU_OK);
      at += n;
    }
    ASSERT_EQ(session.Finish(), MIVU_OK) << session.Error();
    EXPECT_FALSE(plym::FileExists(task.m_strOutFile)) << "visible before the commit";
    ASSERT_TRUE(session.Commit(false)) << session.Error();

    std::vector<uint32_t> expected(c.total / 1000, 1000);
    if (c.total % 1000) expected.push_back(c.total % 1000);
    EXPECT_EQ(encoder->sizes, expected) << c.total;
    std::string bytes = ReadFile(task.m_strOutFile);
    EXPECT_TRUE(bytes == std::string(reinterpret_cast<const char*>(audio.data()), audio.size() * 2)) << c.total;
    EXPECT_EQ(plym::test::ListDirectory(dir.path()), std::vector<std::string>{"in.raw"});
  }
}

TEST(EncodeSession, AnUncommittedOutputNeverTouchesTheFileThatWasThere) {
  ScopedTempDir dir;
  WriteFile(dir / "song.wav", "the user's own file");
  std::vector<int16_t> audio(20000, 1234);
  auto run = [&](bool commit, bool replace, const std::atomic<int>* abort) {
    CEncoderTask task;
    task.m_strFile = dir / "song.wav";
    std::shared_ptr<CEncoder> encoder = CreateEncoderObject(ENCODER_WAV_FIXED);
    CEncodeSession::Options options;
    options.abort = abort;
    options.background = true;
    CEncodeSession session(encoder, task, options);
    EXPECT_EQ(session.Init(), MIVU_OK);
    EXPECT_EQ(session.Open(44100, 2), MIVU_OK);
    std::vector<int16_t> block = audio;
    session.Write(block.data(), uint32_t(block.size()));
    session.Finish();
    return commit ? session.Commit(replace) : false;
  };
  std::atomic<int> aborted{1};
  EXPECT_FALSE(run(false, false, nullptr));  // failed or cancelled before the commit
  EXPECT_FALSE(run(true, false, &aborted));
  EXPECT_EQ(ReadFile(dir / "song.wav"), "the user's own file");
  EXPECT_FALSE(run(true, false, nullptr)) << "committed over a file without leave";
  EXPECT_EQ(ReadFile(dir / "song.wav"), "the user's own file");
  EXPECT_EQ(plym::test::ListDirectory(dir.path()), std::vector<std::string>{"song.wav"}) << "a temporary file stayed";

  EXPECT_TRUE(run(true, true, nullptr));
  CAudioFile f;
  ASSERT_TRUE(f.OpenForRead(dir / "song.wav"));
  EXPECT_EQ(f.SamplesLeft(), 20000);
}

TEST(EncodeSession, AFailedOpenLeavesNoFile) {
  ScopedTempDir dir;
  CEncoderTask task;
  task.m_strFile = dir / "song.wav";
  CEncodeSession session(std::make_shared<RecordingEncoder>(1000, true), task);
  ASSERT_EQ(session.Init(), MIVU_OK);
  EXPECT_NE(session.Open(44100, 2), MIVU_OK);
  EXPECT_FALSE(session.Error().empty());
  EXPECT_TRUE(plym::test::ListDirectory(dir.path()).empty());

  // An output folder that does not exist: the reason names it.
  task.m_strOutputDir = dir / "missing/";
  CEncodeSession other(std::make_shared<RecordingEncoder>(1000), task);
  ASSERT_EQ(other.Init(), MIVU_OK);
  EXPECT_EQ(other.Open(44100, 2), MIVU_FILEOPEN_ERROR);
  EXPECT_NE(other.Error().find("missing"), std::string::npos) << other.Error();
}

TEST(OwnedFiles, LeftoversOfDeadJobsGoAndEverythingElseStays) {
  ScopedTempDir dir;
  WriteFile(dir / ".plym-part-0123456789abcdef.flac", "left by a killed rip");
  WriteFile(dir / ".plym-part-notes.txt", "x");
  WriteFile(dir / "user.flac", "the user's");
  ASSERT_EQ(symlink((dir / "user.flac").c_str(), (dir / ".plym-part-link.flac").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / ".plym-part-fifo").c_str(), 0600), 0);
  CPartFile live;
  std::string error;
  ASSERT_TRUE(live.Create(dir / "03 Song.flac", &error)) << error;
  EXPECT_EQ(plym::SplitPath(live.Path()).ext, "flac");

  EXPECT_EQ(CleanStalePartFiles(dir.path()), 2);
  EXPECT_TRUE(plym::FileExists(live.Path())) << "a running job's file was taken";
  EXPECT_EQ(ReadFile(dir / "user.flac"), "the user's");
  auto names = plym::test::ListDirectory(dir.path());
  EXPECT_EQ(names.size(), 4u);  // the live file, the link, the FIFO, the user's file

  live.Discard();
  EXPECT_FALSE(plym::FileExists(live.Path()));
}

// Encoders and tag writers may write a new file and rename it over the temporary one (libFLAC's
// metadata editing does): the job must still own, flush and remove what is under the name.
TEST(OwnedFiles, AFileRewrittenUnderANewInodeIsStillTheJobs) {
  ScopedTempDir dir;
  std::string error;
  auto rewrite = [&](const CPartFile& part, const std::string& content) {
    WriteFile(part.Path() + ".edit", content);
    ASSERT_EQ(rename((part.Path() + ".edit").c_str(), part.Path().c_str()), 0);
  };
  {
    CPartFile part;
    ASSERT_TRUE(part.Create(dir / "a.flac", &error)) << error;
    rewrite(part, "rewritten");
    part.Reattach();
    EXPECT_EQ(CleanStalePartFiles(dir.path()), 0) << "another job's cleaner took the rewritten file";
    rewrite(part, "rewritten again");
    part.Discard();
    EXPECT_TRUE(plym::test::ListDirectory(dir.path()).empty()) << "the rewritten file stayed";
  }
  CPartFile part;
  ASSERT_TRUE(part.Create(dir / "b.flac", &error)) << error;
  rewrite(part, "complete");
  ASSERT_TRUE(part.Commit(false, &error)) << error;
  EXPECT_EQ(ReadFile(dir / "b.flac"), "complete");
  EXPECT_EQ(plym::test::ListDirectory(dir.path()), std::vector<std::string>{"b.flac"});
}

TEST(OwnedFiles, TheJobFolderIsPrivateAndGoesWithItsFiles) {
  ScopedTempDir parent;
  std::string error;
  {
    CJobTempDir job;
    ASSERT_TRUE(job.Create(parent / "tmp", &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(job.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    WriteFile(job.Path() + "01 Song.wav", "audio");
    EXPECT_EQ(CleanStaleJobTempDirs(parent / "tmp"), 0) << "a running job's folder was taken";
  }
  EXPECT_TRUE(plym::test::ListDirectory(parent / "tmp").empty());

  // A folder a killed job left behind is removed by the next job.
  plym::CreateDirectories(parent / "tmp/plym-job-abc123");
  WriteFile(parent / "tmp/plym-job-abc123/01 Song.wav", "audio");
  WriteFile(parent / "tmp/plym-notes", "not ours");
  EXPECT_EQ(CleanStaleJobTempDirs(parent / "tmp"), 1);
  EXPECT_EQ(plym::test::ListDirectory(parent / "tmp"), std::vector<std::string>{"plym-notes"});
}

TEST(OwnedFiles, MovesStreamAcrossFileSystemsAndNeverReplace) {
  ScopedTempDir dir;
  // /dev/shm is a tmpfs on Linux; when it is the same file system as the test folder the move is
  // a rename, which the rest of the test covers as well.
  ScopedTempDir other;
  std::string source = plym::IsDirectory("/dev/shm") ? "/dev/shm/plym-move-" + std::to_string(getpid()) : other / "src";
  std::string content(3 << 20, 'a');
  content[12345] = 'b';
  WriteFile(source, content);
  std::string error;
  ASSERT_TRUE(MoveFileNoReplace(source, dir / "kept.wav", &error)) << error;
  EXPECT_FALSE(plym::FileExists(source));
  EXPECT_TRUE(ReadFile(dir / "kept.wav") == content);

  WriteFile(source, "second");
  EXPECT_FALSE(MoveFileNoReplace(source, dir / "kept.wav", &error));
  EXPECT_NE(error.find("exists"), std::string::npos) << error;
  EXPECT_TRUE(ReadFile(dir / "kept.wav") == content);
  EXPECT_EQ(ReadFile(source), "second");
  unlink(source.c_str());
  EXPECT_EQ(plym::test::ListDirectory(dir.path()), std::vector<std::string>{"kept.wav"});
}

}  // namespace
