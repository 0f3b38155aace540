/*
 * Turns the five file commands into a selection-dialog model filled from CConfig. After the
 * dialog, it writes the choices back into CConfig and builds conversion tasks with
 * BuildConversionTasks. QueueDroppedFiles does the same for dropped files without a dialog. Both
 * queue functions store the settings before building tasks, so the choices are kept even when no
 * task is added.
 */
#include "models/ConversionCommands.h"

#include "core/Config.h"
#include "encoders/Encode.h"
#include "pipeline/ConversionFiles.h"
#include "streams/ISndStream.h"

std::unique_ptr<CFileOpenModel> MakeFileOpenModel(FileCommand command) {
  CConfig& config = Config();
  std::string directory, extensions;
  switch (command) {
    case FileCommand::WavToCompressed: directory = config.GetWAVInputDir(), extensions = "WAV"; break;
    case FileCommand::Reencode: directory = config.GetWAVInputDir(), extensions = ReadableFileTypes(); break;
    case FileCommand::CompressedToWav: directory = config.GetMP3InputDir(), extensions = ReadableFileTypes(); break;
    case FileCommand::AddRiffWav: directory = config.GetMP3InputDir(), extensions = "MP3;MP2"; break;
    case FileCommand::StripRiffWav: directory = config.GetWAVInputDir(), extensions = "WAV"; break;
  }
  auto model = std::make_unique<CFileOpenModel>(directory, extensions);
  model->LoadLayout(config.Ini());
  model->m_normalize = config.bNormTrack != 0;
  model->m_deleteOriginal = config.DeleteWAVAfterConversion != 0;
  model->m_riffWav = config.OutputRiffWavaFile != 0;
  model->m_outputDir = config.GetCnvOutputDir();
  // Reencode hides the normalize box and clears it. QueueChosenFiles also forces request.normalize
  // off for Reencode.
  if (command == FileCommand::Reencode) {
    model->m_shown.normalize = false;
    model->m_normalize = false;
  }
  if (command == FileCommand::AddRiffWav || command == FileCommand::StripRiffWav) {
    // Only "Delete Original", and unticked: removing a user's MPEG files is never the default.
    model->m_shown = {false, true, false, false, false, false};  // written beside their sources
    model->m_deleteOriginal = false;
  }
  return model;
}

int QueueChosenFiles(FileCommand command, const CFileOpenModel& model, CTrackTaskList& tasks) {
  CConfig& config = Config();
  switch (command) {
    // The RIFF-WAV commands store the folder (AddRiffWav only) and return 0 without storing
    // options or queuing tasks.
    case FileCommand::AddRiffWav: config.MP3InputDir = model.ListedDirectory(); return 0;
    case FileCommand::StripRiffWav: return 0;
    case FileCommand::CompressedToWav: config.MP3InputDir = model.ListedDirectory(); break;
    case FileCommand::WavToCompressed:
    case FileCommand::Reencode: config.WAVInputDir = model.ListedDirectory(); break;
  }
  // The normalize setting is stored only when its box was shown, so Reencode leaves the saved
  // value untouched.
  if (model.m_shown.normalize) config.bNormTrack = model.m_normalize ? 1 : 0;
  config.DeleteWAVAfterConversion = model.m_deleteOriginal ? 1 : 0;
  config.OutputRiffWavaFile = model.m_riffWav ? 1 : 0;
  if (model.m_shown.outputDir && !model.m_outputDir.empty()) config.CnvOutputDir = model.m_outputDir;

  ConversionRequest request;
  // CompressedToWav always uses the fixed WAV encoder, whatever encoder is selected, and never
  // writes RIFF-WAV.
  request.encoderId = command == FileCommand::CompressedToWav ? ENCODER_WAV_FIXED : config.EncoderType;
  request.outputRoot = config.GetCnvOutputDir();
  request.keepLayout = model.m_keepLayout;
  request.normalize = command != FileCommand::Reencode && model.m_normalize;
  request.deleteSource = model.m_deleteOriginal;
  request.riffWav = command != FileCommand::CompressedToWav && model.m_riffWav;
  return BuildConversionTasks(model.Picked(), request, tasks);
}

int QueueDroppedFiles(const std::vector<std::string>& files, DropChoice choice, bool riffWav,
                      bool deleteOriginal, CTrackTaskList& tasks) {
  if (choice == DropChoice::Cancel) return 0;
  CConfig& config = Config();
  // Normalizing alone encodes nothing, so RIFF-WAV and deletion are turned off and stored as 0.
  if (choice == DropChoice::Normalize) riffWav = deleteOriginal = false;
  config.OutputRiffWavaFile = riffWav ? 1 : 0;
  config.DeleteWAVAfterConversion = deleteOriginal ? 1 : 0;

  ConversionRequest request;
  request.encoderId = config.EncoderType;
  request.outputRoot = config.GetCnvOutputDir();
  // Encode turns normalizing off, Normalize turns encoding off, and NormalizeAndEncode keeps both
  // on.
  request.normalize = choice != DropChoice::Encode;
  request.encode = choice != DropChoice::Normalize;
  request.deleteSource = deleteOriginal;
  request.riffWav = riffWav;
  std::vector<PickedFile> picked;
  // Each file gets an empty second member, so no sub-folder is used.
  for (const std::string& f : files) picked.push_back({f, {}});
  return BuildConversionTasks(picked, request, tasks);
}
