// What the main window's file commands do around their dialogs: which files the selection dialog
// offers and from where, which option boxes it shows, what is stored back afterwards, and the tasks
// a conversion job gets. The windows only show these and hand the answers back.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "models/FileOpenModel.h"
#include "pipeline/TrackTask.h"

enum class FileCommand {
  WavToCompressed,  // WAV files to the selected encoder's format
  Reencode,         // any readable file to the selected encoder's format
  CompressedToWav,  // any readable file to WAV
  AddRiffWav,       // MPEG files into RIFF-WAV
  StripRiffWav,     // RIFF-WAV files back to MPEG
};

// The selection dialog of a command, filled from the settings: start folder, extensions, the
// option boxes shown and their values.
std::unique_ptr<CFileOpenModel> MakeFileOpenModel(FileCommand command);

// After "Open": stores the options and the folder back into the settings (as each command does)
// and, for the three conversions, appends one task per chosen file. Returns the number of tasks.
int QueueChosenFiles(FileCommand command, const CFileOpenModel& model, CTrackTaskList& tasks);

// The answer of the dropped-files dialog.
enum class DropChoice { Cancel, Normalize, Encode, NormalizeAndEncode };

// Dropped files: stores the two boxes ("Normalize" alone stores 0 into both) and appends one task
// per file (no sub-folder) that normalizes, encodes, or both. Returns the number of tasks.
int QueueDroppedFiles(const std::vector<std::string>& files, DropChoice choice, bool riffWav,
                      bool deleteOriginal, CTrackTaskList& tasks);
