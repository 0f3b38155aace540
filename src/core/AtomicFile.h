// The one way to open files that outside hands can reach (settings, profiles, the genre and language
// files, store entries, status records, playlists, CDPlayer.ini, the Winamp database, logs):
// - reading never blocks on a FIFO or a device (opened with O_NONBLOCK, then only a regular file is
//   read) and never swallows a file far larger than its kind can be;
// - writing never goes through a final symbolic link: whole-file writes go to a temporary file in the
//   same folder that is renamed over the path (a link there is replaced, its target left alone), and
//   appends refuse a link, a FIFO or a device;
// - every refusal comes with a reason a user can act on ("is a FIFO, not a regular file", ...).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace plym {

// What a file of ours read whole may hold at most unless its kind says otherwise: far beyond any
// real settings, genre, language or store file, and small enough to read into memory.
inline constexpr size_t kMaxTextFileBytes = 64u << 20;

// Whether reading follows a final symbolic link. A file we read in order to rewrite it in a place
// others can reach (store files, status records, playlists, the genre file) is read with Refuse:
// what a link points to is not ours to copy into our file.
enum class Links { Follow, Refuse };

// Writes `content` to `path` atomically with the given mode. Returns false (and leaves any old file
// untouched) when the write fails, for example on a full disk.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0644);
// The same, with the reason of a failure ("No space left on device", "Is a directory", ...) in
// `error`. The temporary file never outlives a failure.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode, std::string& error);

// Opens a regular file for reading without blocking on what else may stand there; returns the
// descriptor (blocking again, close-on-exec) or -1 with the reason in `error` (when given). A file
// larger than `maxBytes` is refused.
int OpenForReading(const std::string& path, size_t maxBytes = kMaxTextFileBytes, std::string* error = nullptr,
                   Links links = Links::Follow);
// Opens a regular file for appending, creating it with `mode` when missing; never through a final
// symbolic link, never a FIFO or a device, never a file already larger than `maxBytes`. The
// descriptor, or -1 with the reason in `error`.
int OpenForAppending(const std::string& path, unsigned mode = 0644, std::string* error = nullptr,
                     size_t maxBytes = SIZE_MAX);
// Opens a regular file for writing from its start (created with `mode`, emptied when it exists);
// never through a final symbolic link, never a FIFO or a device.
int OpenForWriting(const std::string& path, unsigned mode = 0644, std::string* error = nullptr);
// The same as a stdio stream ("r" or "a" semantics, binary), or null with the reason.
FILE* OpenStreamForReading(const std::string& path, size_t maxBytes = kMaxTextFileBytes, std::string* error = nullptr);
FILE* OpenStreamForAppending(const std::string& path, unsigned mode = 0644, std::string* error = nullptr);
FILE* OpenStreamForWriting(const std::string& path, unsigned mode = 0644, std::string* error = nullptr);

// Reads a whole regular file; false when it cannot be opened, is not a regular file (a FIFO or a
// device would block or never end) or holds more than `maxBytes`; the reason goes to `error`.
bool ReadWholeFile(const std::string& path, std::string& content, size_t maxBytes = kMaxTextFileBytes,
                   std::string* error = nullptr, Links links = Links::Follow);
// Appends `text` to the file (see OpenForAppending); false with the reason when it could not be
// opened or written whole.
bool AppendToFile(const std::string& path, const std::string& text, unsigned mode = 0644, std::string* error = nullptr,
                  size_t maxBytes = SIZE_MAX);

// Why what has this file mode (st_mode) is not read or written as a file: "is a FIFO, not a
// regular file", "is a directory, not a file" ...
std::string NotRegularReason(unsigned mode);

// True when something (a file, a link, even a dangling one, a FIFO ...) stands at `path`.
bool PathTaken(const std::string& path);

// The message of a refusal: "Could not read PATH: REASON" (or "write"), in the user's language.
std::string FileProblemText(const std::string& path, const std::string& reason, bool writing);
// Shows that message as a warning, for files that are skipped while the work goes on. A missing
// file is not a problem and is not reported.
void ReportFileProblem(const std::string& path, const std::string& reason, bool writing);

}  // namespace plym
