/*
 * Tests the conversion commands, from the file dialog model to the queued tasks. The fixture
 * builds a wavs tree with a sub-folder and an mp3s folder, then fills Config with those folders,
 * encoder 17 and every option box ticked. MakeFileOpenModel chooses the listed extensions, the
 * shown boxes and their starting ticks for a FileCommand. After Open, QueueChosenFiles turns the
 * chosen rows into CTrackTask entries and writes the boxes back into Config. QueueDroppedFiles
 * does the same for dragged files according to a DropChoice, and the settings it writes back are
 * checked right after each call.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Config.h"
#include "core/Paths.h"
#include "models/ConversionCommands.h"
#include "support/TestSupport.h"

using plym::test::WriteFile;

namespace {

class ConversionCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sub-folder lets the tests check recursive listing and the kept folder layout.
    plym::CreateDirectories(m_dir / "wavs/sub");
    plym::CreateDirectories(m_dir / "mp3s");
    WriteFile(m_dir / "wavs/a.wav", "x");
    WriteFile(m_dir / "wavs/sub/b.wav", "x");
    WriteFile(m_dir / "wavs/c.flac", "x");
    WriteFile(m_dir / "mp3s/d.mp3", "x");
    WriteFile(m_dir / "mp3s/e.wav", "x");
    CConfig& c = Config();
    c.WAVInputDir = m_dir / "wavs";
    c.MP3InputDir = m_dir / "mp3s";
    c.CnvOutputDir = m_dir / "out";
    c.EncoderType = 17;
    c.bNormTrack = 1;
    c.DeleteWAVAfterConversion = 1;
    c.OutputRiffWavaFile = 1;
    // Recursive listing and kept layout are on, so b.wav in wavs/sub is listed and its output
    // keeps the sub/ folder.
    c.FileOpenRecursive = 1;
    c.KeepDirLayout = 1;
  }
  static std::vector<std::string> Names(const CFileOpenModel& m) {
    std::vector<std::string> names;
    for (int i = 0; i < m.RowCount(); ++i) names.push_back(m.Row(i).name);
    return names;
  }
  // Every row index, so that Open chooses all the listed files.
  static std::vector<int> AllRows(const CFileOpenModel& m) {
    std::vector<int> rows;
    for (int i = 0; i < m.RowCount(); ++i) rows.push_back(i);
    return rows;
  }

  plym::test::ScopedAppHome m_dir;
  CTrackTaskList m_tasks;
};

TEST_F(ConversionCommandsTest, EachCommandOffersItsFilesAndOptionBoxes) {
  struct Case {
    FileCommand command;
    std::vector<std::string> names;
    bool normalizeShown, riffShown, keepShown, settingsShown, deleteTicked, outputShown;
  };
  // The names are sorted before they are compared, so only membership counts: c.flac is listed
  // only by Reencode, and e.wav in mp3s only by CompressedToWav.
  const Case cases[] = {
      {FileCommand::WavToCompressed, {"a.wav", "b.wav"}, true, true, true, true, true, true},
      {FileCommand::Reencode, {"a.wav", "b.wav", "c.flac"}, false, true, true, true, true, true},
      {FileCommand::CompressedToWav, {"d.mp3", "e.wav"}, true, true, true, true, true, true},
      // Deleting the user's MPEG files is never the starting choice of the RIFF-WAV commands, whose
      // outputs go beside their sources.
      {FileCommand::AddRiffWav, {"d.mp3"}, false, false, false, false, false, false},
      {FileCommand::StripRiffWav, {"a.wav", "b.wav"}, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    auto m = MakeFileOpenModel(c.command);
    auto names = Names(*m);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << int(c.command);
    // The delete box is shown for every command; only its starting tick differs.
    EXPECT_TRUE(m->m_shown.deleteOriginal);
    EXPECT_EQ(m->m_shown.normalize, c.normalizeShown) << int(c.command);
    EXPECT_EQ(m->m_shown.riffWav, c.riffShown) << int(c.command);
    EXPECT_EQ(m->m_shown.keepLayout, c.keepShown) << int(c.command);
    EXPECT_EQ(m->m_shown.settings, c.settingsShown) << int(c.command);
    EXPECT_EQ(m->m_deleteOriginal, c.deleteTicked) << int(c.command);
    EXPECT_EQ(m->m_shown.outputDir, c.outputShown) << int(c.command);
    // The configured output folder gains a trailing slash.
    EXPECT_EQ(m->m_outputDir, m_dir / "out/") << int(c.command);
  }
}

TEST_F(ConversionCommandsTest, ChosenFilesBecomeTasksAndOptionsAreStored) {
  auto m = MakeFileOpenModel(FileCommand::WavToCompressed);
  // Unticking these boxes before queueing must store 0 into the matching settings.
  m->m_normalize = false;
  m->m_riffWav = false;
  m->Open(AllRows(*m));
  // Opening every row chooses a.wav and sub/b.wav, which gives one task each.
  ASSERT_EQ(QueueChosenFiles(FileCommand::WavToCompressed, *m, m_tasks), 2);
  EXPECT_EQ(Config().bNormTrack, 0);
  EXPECT_EQ(Config().OutputRiffWavaFile, 0);
  EXPECT_EQ(Config().DeleteWAVAfterConversion, 1);
  std::vector<std::string> outputs;
  for (int i = 0; i < 2; ++i) {
    CTrackTask t = m_tasks.Get(i);
    EXPECT_EQ(t.m_nEncoderId, 17);
    EXPECT_TRUE(t.m_bEncode);
    EXPECT_FALSE(t.m_bNormalize);
    EXPECT_TRUE(t.m_bDeleteWav);
    EXPECT_FALSE(t.m_bRiffWav);
    outputs.push_back(t.m_strOutputDir);
  }
  std::sort(outputs.begin(), outputs.end());
  // The sub-folder below the start folder is kept.
  EXPECT_EQ(outputs, std::vector<std::string>({m_dir / "out/", m_dir / "out/sub/"}));

  // Compressed to WAV: WAV output, no RIFF-WAV, the input folder remembered; an output folder
  // chosen in the dialog takes the files and becomes the setting.
  CTrackTaskList decode;
  auto d = MakeFileOpenModel(FileCommand::CompressedToWav);
  // Pointing the dialog at the WAV folder lists its three files, c.flac included, and they become
  // three decode tasks.
  d->SetDirectory(m_dir / "wavs");
  d->m_outputDir = m_dir / "decoded";
  d->Open(AllRows(*d));
  ASSERT_EQ(QueueChosenFiles(FileCommand::CompressedToWav, *d, decode), 3);
  EXPECT_EQ(Config().GetCnvOutputDir(), m_dir / "decoded/");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(decode.Get(i).m_strOutputDir.rfind(m_dir / "decoded/", 0), 0u);
  // Encoder ID -1 goes with WAV output.
  EXPECT_EQ(decode.Get(0).m_nEncoderId, -1);
  EXPECT_FALSE(decode.Get(0).m_bRiffWav);
  // The folder chosen in the dialog is remembered as the compressed input folder.
  EXPECT_EQ(Config().MP3InputDir, m_dir / "wavs");

  // The RIFF-WAV commands make no tasks; only adding remembers its folder.
  auto strip = MakeFileOpenModel(FileCommand::StripRiffWav);
  strip->Open(AllRows(*strip));
  // Strip queues no tasks and leaves MP3InputDir at the folder remembered above.
  EXPECT_EQ(QueueChosenFiles(FileCommand::StripRiffWav, *strip, decode), 0);
  EXPECT_EQ(Config().MP3InputDir, m_dir / "wavs");
}

TEST_F(ConversionCommandsTest, DroppedFilesFollowTheChosenButton) {
  struct Case {
    DropChoice choice;
    int tasks;
    bool normalize, encode, riffStored, deleteStored;
  };
  // The same two files are dropped for each choice, and Cancel queues none. With both flags passed
  // as true, Normalize alone still stores both settings as 0, while the two encode choices keep
  // them at 1.
  const Case cases[] = {
      {DropChoice::Cancel, 0, false, false, true, true},  // nothing queued, nothing stored
      {DropChoice::Normalize, 2, true, false, false, false},
      {DropChoice::Encode, 2, false, true, true, true},
      {DropChoice::NormalizeAndEncode, 2, true, true, true, true},
  };
  const std::vector<std::string> files = {m_dir / "wavs/a.wav", m_dir / "wavs/sub/b.wav"};
  for (const Case& c : cases) {
    // Both settings are reset on each round, so every case starts with them at 1.
    Config().OutputRiffWavaFile = 1;
    Config().DeleteWAVAfterConversion = 1;
    CTrackTaskList tasks;
    ASSERT_EQ(QueueDroppedFiles(files, c.choice, true, true, tasks), c.tasks) << int(c.choice);
    EXPECT_EQ(Config().OutputRiffWavaFile != 0, c.riffStored) << int(c.choice);
    EXPECT_EQ(Config().DeleteWAVAfterConversion != 0, c.deleteStored) << int(c.choice);
    for (int i = 0; i < tasks.Count(); ++i) {
      EXPECT_EQ(tasks.Get(i).m_bNormalize, c.normalize) << int(c.choice);
      EXPECT_EQ(tasks.Get(i).m_bEncode, c.encode) << int(c.choice);
      EXPECT_EQ(tasks.Get(i).m_strOutputDir, m_dir / "out/");  // no sub-folder for dropped files
    }
  }
}

}  // namespace
