// The checks every image layout passes, the segment builder, and loading an image by its kind.
#include "ImageLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "LayoutBuilder.h"
#include "SheetText.h"

namespace drelo {

namespace {

// Sheets larger than 4 MiB are refused before they are read.
constexpr int64_t kMaxSheetBytes = 4 << 20;

// At 75 sectors per second and 4500 per minute, 4650 gives "01:02:00". Minutes do not wrap.
std::string Msf(int64_t sector) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(sector / 4500),
                static_cast<long long>(sector / 75 % 60), static_cast<long long>(sector % 75));
  return buf;
}

// The extension is compared without regard to case, so ".CUE" matches ".cue".
bool EndsWith(const std::string& path, const char* ext) {
  const size_t n = std::strlen(ext);
  return path.size() >= n && EqualsAscii(std::string_view(path).substr(path.size() - n), ext);
}

// Opens without blocking (a FIFO named as an image must not hang us) and accepts regular files only.
int OpenRegular(const std::string& path, int64_t& size, std::string& error) {
  // On success the caller owns the descriptor and must close it. On failure it is already closed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + " is not a regular file";
    return -1;
  }
  size = st.st_size;
  return fd;
}

bool ReadWhole(int fd, int64_t size, std::string& text) {
  text.resize(size_t(size));
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + done, text.size() - done, off_t(done));
    // A zero-byte read before the expected size, as from a file that shrank, fails the same as an
    // error.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

// Silence after silence extends the previous segment, so consecutive gaps form one segment.
void LayoutBuilder::Silence(int64_t bytes) {
  if (bytes <= 0) return;
  if (!m_layout.segments.empty() && m_layout.segments.back().source < 0) {
    m_layout.segments.back().bytes += bytes;
  } else {
    ImageSegment s;
    s.discByte = m_discBytes;
    s.bytes = bytes;
    m_layout.segments.push_back(s);
  }
  m_discBytes += bytes;
}

// Source stretches are never merged, even when they are adjacent in the same file.
void LayoutBuilder::FromSource(int source, int64_t sourceByte, int64_t bytes, int32_t stride) {
  if (bytes <= 0) return;
  ImageSegment s;
  s.discByte = m_discBytes;
  s.bytes = bytes;
  s.source = source;
  s.sourceByte = sourceByte;
  s.stride = stride;
  m_layout.segments.push_back(s);
  m_discBytes += bytes;
}

void LayoutBuilder::PadToSector() {
  // For example, at 2400 bytes the partial sector holds 48 bytes, so 2304 bytes of silence are
  // added.
  if (const int64_t partial = m_discBytes % kSectorBytes) Silence(kSectorBytes - partial);
}

bool CheckLayout(ImageLayout& layout, std::string& error) {
  const std::vector<ImageTrack>& tracks = layout.tracks;
  auto fail = [&](int line, const std::string& message) {
    error = AtLine(layout.sheet, line, message);
    return false;
  };
  if (tracks.empty()) return fail(0, "the image has no tracks");
  // tracks[99] is the 100th track, and its line is blamed.
  if (tracks.size() > 99) return fail(tracks[99].line, "more than 99 tracks");
  for (size_t i = 0; i < tracks.size(); ++i) {
    const ImageTrack& t = tracks[i];
    if (t.number < 1 || t.number > 99) return fail(t.line, "track number " + std::to_string(t.number) + " is not 1 to 99");
    if (i > 0 && t.number != tracks[i - 1].number + 1)
      return fail(t.line, "track " + std::to_string(t.number) + " follows track " + std::to_string(tracks[i - 1].number));
    if (t.start < 0) return fail(t.line, "track " + std::to_string(t.number) + " starts before the disc");
    if (i > 0 && t.start <= tracks[i - 1].start)
      return fail(t.line, "track " + std::to_string(t.number) + " starts at " + Msf(t.start) + ", not after track " +
                              std::to_string(tracks[i - 1].number) + " (" + Msf(tracks[i - 1].start) + ")");
  }
  if (layout.leadOut <= tracks.back().start)
    return fail(tracks.back().line, "track " + std::to_string(tracks.back().number) + " has no audio (it starts at " +
                                        Msf(tracks.back().start) + ", where the image ends)");
  if (layout.leadOut > kMaxLeadOut)
    return fail(0, "the image is " + Msf(layout.leadOut) + " long, more than a disc can hold (" + Msf(kMaxLeadOut) + ")");
  // A begin that is unset or later than start falls back to start.
  for (ImageTrack& t : layout.tracks)
    if (t.begin < 0 || t.begin > t.start) t.begin = t.start;
  for (size_t i = 0; i < tracks.size(); ++i) {
    ImageTrack& t = layout.tracks[i];
    const ImageTrack* next = i + 1 < tracks.size() ? &tracks[i + 1] : nullptr;
    const int64_t limit = next ? next->start : layout.leadOut;
    // For example, audio track 1 followed by data track 2 with begin 1000 and start 1150 gives
    // track 1 the end 1000. A next track of the same kind gives its start instead.
    if (t.end == 0) t.end = !next ? layout.leadOut : next->IsData() != t.IsData() ? next->begin : next->start;
    if (t.end <= t.start || t.end > limit)
      return fail(t.line, "track " + std::to_string(t.number) + " has no sectors of its own (it starts at " +
                              Msf(t.start) + ", where the next track's pregap or session begins)");
  }
  int64_t at = 0;
  for (const ImageSegment& s : layout.segments) {
    // Segments must run from byte 0 without gaps or overlaps, and none may be empty.
    if (s.discByte != at || s.bytes <= 0) return fail(0, "internal error: the image's segments do not join");
    at += s.bytes;
  }
  if (at != layout.leadOut * kSectorBytes) return fail(0, "internal error: the image's segments do not end at the lead-out");
  return true;
}

bool LoadImageLayout(const std::string& path, ImageLayout& out, std::string& error) {
  // out is reset first, so a failed load leaves no part of an earlier layout.
  out = ImageLayout{};
  int64_t size = 0;
  const int fd = OpenRegular(path, size, error);
  if (fd < 0) return false;
  bool ok = false;
  if (EndsWith(path, ".nrg")) {
    ok = ParseNrgImage(
        size,
        [fd](int64_t offset, void* buffer, size_t bytes) {
          size_t done = 0;
          while (done < bytes) {
            const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, bytes - done, off_t(offset + int64_t(done)));
            if (n <= 0) return false;
            done += size_t(n);
          }
          return true;
        },
        path, out, error);
  } else if (EndsWith(path, ".cue") || EndsWith(path, ".toc")) {
    std::string text;
    if (size > kMaxSheetBytes) {
      error = path + " is too large for a " + (EndsWith(path, ".cue") ? "cue sheet" : "toc file");
    } else if (!ReadWhole(fd, size, text)) {
      error = "cannot read " + path;
    } else {
      // The resolver takes the sheet's own path, so the files the sheet names resolve beside it.
      auto files = MakeFileResolver(path);
      ok = EndsWith(path, ".cue") ? ParseCueSheet(text, path, *files, out, error)
                                  : ParseTocFile(text, path, *files, out, error);
    }
  } else {
    error = path + " is not a disc image (.cue, .toc or .nrg)";
  }
  ::close(fd);
  return ok;
}

}  // namespace drelo
