// The files a conversion works on: listing a folder by extension (optionally with its
// sub-folders), the sub-folder of a file below the folder it was picked from, and the conversion
// tasks made from a selection.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "pipeline/TrackTask.h"

struct ListedFile {
  std::string name;       // file name
  std::string type;       // extension, upper case
  std::string directory;  // without a trailing '/'
  std::time_t modified = 0;
  uint64_t bytes = 0;
  std::string FullName() const { return directory + "/" + name; }
  // "%4d/%02d/%02d %02d:%02d" in local time, and megabytes as "%10.2f".
  std::string DateText() const;
  std::string SizeText() const;
};

// True when the extension of `name` (after its last '.'), upper-cased, is one of `extensions`
// (";"-separated, any case). Names without an extension never match.
bool HasListedExtension(const std::string& name, const std::string& extensions);

// The files of `directory` with one of `extensions`, and with `recursive` those of its
// sub-folders (links to folders are not followed). Sorted by path.
std::vector<ListedFile> ListFiles(const std::string& directory, const std::string& extensions, bool recursive);

// The sub-folder of `fullName` below `startDirectory`, ending with '/' ("" when the file lies in
// the start folder itself, is not below it, or `keepLayout` is off).
std::string RelativeSubDirectory(const std::string& startDirectory, const std::string& fullName, bool keepLayout);

// What a conversion command asks for.
struct ConversionRequest {
  int encoderId = 0;            // -1: WAV
  std::string outputRoot;       // "CnvOutputDir"
  bool keepLayout = false;
  bool normalize = false;
  bool encode = true;
  bool deleteSource = false;
  bool riffWav = false;
};

// One picked file and the folder it was picked from (for its sub-folder).
struct PickedFile {
  std::string path;
  std::string startDirectory;
};

// Appends one task per file, in order: the source, output root + sub-folder, the encoder, the
// flags, and the album fields from the source's tags. Returns the number appended.
int BuildConversionTasks(const std::vector<PickedFile>& files, const ConversionRequest& request, CTrackTaskList& tasks);
