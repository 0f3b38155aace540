// Whole-file writes that never leave half a file: temporary file in the same folder, then rename.
#pragma once
#include <string>

namespace plym {

// Writes `content` to `path` atomically with the given mode. Returns false (and leaves any old file
// untouched) when the write fails, for example on a full disk.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0644);

// Reads a whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& content);

}  // namespace plym
