// Whole-file writes that never leave half a file: temporary file in the same folder, then rename.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plym {

// Writes `content` to `path` atomically with the given mode. Returns false (and leaves any old file
// untouched) when the write fails, for example on a full disk.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0644);
// The same, with the reason of a failure ("No space left on device", "Is a directory", ...) in
// `error`. The temporary file never outlives a failure.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode, std::string& error);

// Reads a whole regular file; false when it cannot be opened, is not a regular file (a FIFO or a
// device would block or never end) or holds more than `maxBytes`.
bool ReadWholeFile(const std::string& path, std::string& content, size_t maxBytes = SIZE_MAX);

}  // namespace plym
