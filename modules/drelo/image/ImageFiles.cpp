// The files behind an image: finding them beside the sheet, measuring them, and reading disc bytes
// from them exactly.
#include <dirent.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "ImageLayout.h"
#include "SheetText.h"

namespace drelo {

namespace {

// Returns "." for a bare name and "/" for a file at the root, so callers can always append "/" and
// a name. For example, "disc.cue" gives ".", "/a.cue" gives "/", and "x/y/a.cue" gives "x/y".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A leading dot is part of the name, not an extension, so ".wav" is its own stem, while
// "track.flac" gives "track".
std::string StemOf(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name matches `name` without regard to case (or, with `anyExtension`,
// whose stem matches), or empty.
std::string FindInDirectory(const std::string& dir, const std::string& name, bool anyExtension) {
  // A directory that cannot be opened yields empty, the same as no match. The first matching entry
  // in readdir order wins, and the directory is closed on both paths.
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // In stem mode the entry spelled exactly as written is skipped. For the written name "a.wav",
    // both "A.flac" and "a.FLAC" match, because stems compare without regard to case.
    if (anyExtension ? EqualsAscii(StemOf(entry), StemOf(name)) && entry != name : EqualsAscii(entry, name)) {
      found = entry;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// A file's magic: a container libsndfile reads.
bool LooksLikeSoundFile(const std::string& path) {
  // The file is opened non-blocking, so a FIFO given as a file name cannot hang the probe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char head[12] = {};
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  // A read error (n is -1) or a file shorter than 12 bytes cannot hold any of the three
  // signatures.
  if (n < 12) return false;
  const std::string_view h(head, 12);
  // The file counts as sound when it is a RIFF or RF64 container of type WAVE, a FORM container of
  // type AIFF or AIFC, or a FLAC stream marker.
  return ((h.substr(0, 4) == "RIFF" || h.substr(0, 4) == "RF64") && h.substr(8, 4) == "WAVE") ||
         (h.substr(0, 4) == "FORM" && (h.substr(8, 4) == "AIFF" || h.substr(8, 4) == "AIFC")) ||
         h.substr(0, 4) == "fLaC";
}

// Turns a name written in a sheet into a checked, measured source in the sheet's directory.
class FileResolver : public SourceResolver {
 public:
  // Every relative name resolves against the sheet's directory, not the process's working
  // directory.
  explicit FileResolver(const std::string& sheetPath) : m_dir(DirectoryOf(sheetPath)) {}

  // The name is tried as written, then in its cleaned spelling, then part by part without regard
  // to case. The result must be a regular file. It is then classed as raw or sound by kind and by
  // content.
  bool Resolve(const std::string& written, Kind kind, ImageSource& source, std::string& error) override {
    std::string name = written;
    std::replace(name.begin(), name.end(), '\\', '/');  // sheets written on Windows
    if (name.empty()) {
      error = "empty file name";
      return false;
    }
    // Absolute names are used as they stand.
    std::string path = name[0] == '/' ? name : m_dir + "/" + name;
    // A sheet written in a Windows code page names files that are stored in UTF-8 here.
    if (const std::string decoded = CleanSheetText(name); !decoded.empty() && !Exists(path) && decoded != name) {
      const std::string alt = decoded[0] == '/' ? decoded : m_dir + "/" + decoded;
      if (Exists(alt)) path = alt;
    }
    // Only Kind::Audio lets the last part differ in its extension.
    if (!Exists(path)) path = FindByCase(path, kind == Kind::Audio);
    if (path.empty()) {
      error = "cannot find " + written + " (looked in " + m_dir + ")";
      return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    struct stat st {};
    // fstat on the opened descriptor checks the very file that was opened. The non-blocking open
    // keeps a FIFO from blocking here.
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) {
      error = path + " is not a regular file";
      return false;
    }
    source.path = path;
    // Audio is always sound and Motorola never is. Binary and TocAudio are sound only when their
    // first bytes say so. For example, a WAVE file named as BINARY goes to MeasureSound. Otherwise
    // Binary is raw little-endian, and Motorola or TocAudio is raw big-endian.
    const bool sound = kind == Kind::Audio || (kind != Kind::Motorola && LooksLikeSoundFile(path));
    if (!sound) {
      source.format = kind == Kind::Binary ? SourceFormat::RawLittleEndian : SourceFormat::RawBigEndian;
      // The raw length is the size fstat reported, including any trailing partial sector.
      source.bytes = st.st_size;
      return true;
    }
    return MeasureSound(path, source, error);
  }

 private:
  // Each part of the path that does not exist is looked for without regard to case; the last
  // part of a sound file may also differ in its extension (a sheet naming .wav beside .flac files).
  std::string FindByCase(const std::string& path, bool anyExtension) const {
    // A relative path is built onto "." and an absolute one onto "", with "/" as the first
    // directory searched. For example, "/Music/A.wav" found as "/music/a.wav" keeps existing parts
    // as written and swaps in the found entry for each missing part.
    std::string resolved = path[0] == '/' ? "" : ".";
    size_t pos = path[0] == '/' ? 1 : 0;
    // The condition uses <= so that a last part with no trailing slash is still processed. pos
    // then passes the end and stops the loop.
    while (pos <= path.size()) {
      size_t slash = path.find('/', pos);
      if (slash == std::string::npos) slash = path.size();
      const std::string part = path.substr(pos, slash - pos);
      pos = slash + 1;
      // Empty parts, from doubled or trailing slashes, are skipped.
      if (part.empty()) continue;
      const std::string dir = resolved.empty() ? "/" : resolved;
      std::string next = resolved + "/" + part;
      if (!Exists(next)) {
        const bool last = slash == path.size();
        std::string entry = FindInDirectory(dir, part, false);
        if (entry.empty() && last && anyExtension) entry = FindInDirectory(dir, part, true);
        // Any part that cannot be found ends the search with empty, which Resolve reports as
        // "cannot find".
        if (entry.empty()) return {};
        next = resolved + "/" + entry;
      }
      resolved = next;
    }
    return resolved;
  }

  // The file is opened only to read its header and is closed at once; ImageReader reopens it.
  // sf_strerror(nullptr) reports why the last sf_open failed.
  static bool MeasureSound(const std::string& path, ImageSource& source, std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
      error = "cannot read " + path + " as a sound file: " + sf_strerror(nullptr);
      return false;
    }
    sf_close(f);
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // Anything but 44100 Hz, 2 channels and 16-bit PCM is refused, and the message names what the
    // file is.
    if (info.samplerate != 44100 || info.channels != 2 || subtype != SF_FORMAT_PCM_16) {
      error = path + " is " + std::to_string(info.samplerate) + " Hz, " + std::to_string(info.channels) +
              " channel(s)" + (subtype == SF_FORMAT_PCM_16 ? "" : ", not 16-bit PCM") +
              "; a disc image needs 44100 Hz 16-bit stereo";
      return false;
    }
    source.format = SourceFormat::Sound;
    // For example, one second of audio is 44100 frames, which gives 176400 bytes or 75 sectors of
    // 2352 bytes.
    source.bytes = int64_t(info.frames) * kFrameBytes;
    return true;
  }

  std::string m_dir;
};

// An odd final byte has no partner and is left as it is.
void SwapBytePairs(uint8_t* p, size_t bytes) {
  for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
}

}  // namespace

std::unique_ptr<SourceResolver> MakeFileResolver(const std::string& sheetPath) {
  return std::make_unique<FileResolver>(sheetPath);
}

// Each source is opened on its first read and then kept until the reader is destroyed. nextFrame
// is the frame where libsndfile's position stands after the last read; -1 means unknown and forces
// a seek.
struct ImageReader::OpenSource {
  int fd = -1;
  SNDFILE* sound = nullptr;
  int64_t nextFrame = -1;
  ~OpenSource() {
    if (fd >= 0) ::close(fd);
    if (sound) sf_close(sound);
  }
};

// m_open starts with one empty slot per source. m_layout is held by reference, so the layout must
// outlive the reader.
ImageReader::ImageReader(const ImageLayout& layout) : m_layout(layout), m_open(layout.sources.size()) {}
ImageReader::~ImageReader() = default;

// An open source is cached in its slot. On failure the slot stays empty, so a later read tries
// again.
ImageReader::OpenSource* ImageReader::Open(int index, std::string& error) {
  auto& slot = m_open[size_t(index)];
  if (slot) return slot.get();
  const ImageSource& src = m_layout.sources[size_t(index)];
  auto open = std::make_unique<OpenSource>();
  if (src.format == SourceFormat::Sound) {
    SF_INFO info{};
    open->sound = sf_open(src.path.c_str(), SFM_READ, &info);
    // The file is checked again against what was measured: it must still have 2 channels and at
    // least the recorded number of frames.
    if (!open->sound || info.channels != 2 || int64_t(info.frames) * kFrameBytes < src.bytes) {
      error = "cannot read " + src.path + (open->sound ? ": it has changed since the image was read" : "");
      return nullptr;
    }
    // A fresh handle stands at frame 0, so a first read from the start needs no seek.
    open->nextFrame = 0;
  } else {
    open->fd = ::open(src.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (open->fd < 0 || fstat(open->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      error = "cannot open " + src.path + (open->fd < 0 ? std::string(": ") + std::strerror(errno) : "");
      return nullptr;
    }
  }
  slot = std::move(open);
  return slot.get();
}

// `from` is the offset within the segment. Silence segments are zero-filled without opening any
// file.
bool ImageReader::ReadSegment(const ImageSegment& seg, int64_t from, uint8_t* out, size_t bytes, std::string& error) {
  if (seg.source < 0) {
    std::memset(out, 0, bytes);
    return true;
  }
  OpenSource* f = Open(seg.source, error);
  if (!f) return false;
  const ImageSource& src = m_layout.sources[size_t(seg.source)];
  auto shrunk = [&]() {
    error = "cannot read " + src.path + ": the file is shorter than when the image was read";
    return false;
  };
  if (f->sound) {
    // For example, with sourceByte 0 and from 2352, the read starts at frame 588.
    const sf_count_t frame = sf_count_t((seg.sourceByte + from) / kFrameBytes);
    const sf_count_t frames = sf_count_t(bytes / kFrameBytes);
    // The seek is skipped when the read continues where the last one ended. nextFrame is cleared
    // before reading, so a failed read forces a seek the next time.
    if (f->nextFrame != frame && sf_seek(f->sound, frame, SEEK_SET) != frame) return shrunk();
    f->nextFrame = -1;
    sf_count_t got;
    // libsndfile writes shorts, so an output buffer not aligned for short goes through a temporary
    // buffer.
    if (reinterpret_cast<uintptr_t>(out) % alignof(short) == 0) {
      got = sf_readf_short(f->sound, reinterpret_cast<short*>(out), frames);
    } else {
      std::vector<short> tmp(size_t(frames) * 2);
      got = sf_readf_short(f->sound, tmp.data(), frames);
      std::memcpy(out, tmp.data(), bytes);
    }
    if (got != frames) return shrunk();
    f->nextFrame = frame + frames;
    // sf_readf_short yields native-order samples while disc bytes are little-endian, so only
    // big-endian hosts swap them.
    if constexpr (std::endian::native == std::endian::big) SwapBytePairs(out, bytes);
    return true;
  }
  // Raw: whole sectors in the file, or the first 2352 bytes of each longer one.
  size_t done = 0;
  while (done < bytes) {
    const int64_t pos = from + int64_t(done);
    // Example with stride 2448 and sourceByte 0: pos 2400 gives within 48 and sector 1, so fileAt
    // is 2448 + 48 = 2496. The piece is at most 2352 - 48 = 2304 bytes, which stops before the 96
    // extra bytes of that sector. With stride 2352 the file is contiguous, so one pread can cover
    // the rest.
    const int64_t within = pos % kSectorBytes;
    const int64_t fileAt = seg.sourceByte + pos / kSectorBytes * seg.stride + within;
    const size_t piece = seg.stride == kSectorBytes ? bytes - done : std::min<size_t>(bytes - done, size_t(kSectorBytes - within));
    const ssize_t n = ::pread(f->fd, out + done, piece, off_t(fileAt));
    // An interrupted read is retried. A zero-byte read means the file ends before its recorded
    // length.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + src.path + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) return shrunk();
    done += size_t(n);
  }
  // The swap runs once the whole range is in, turning big-endian samples into disc order.
  if (src.format == SourceFormat::RawBigEndian) SwapBytePairs(out, bytes);
  return true;
}

// m_lastSegment remembers where the last read ended, so sequential reads find their segment
// without a binary search.
bool ImageReader::Read(int64_t discByte, uint8_t* out, size_t bytes, std::string& error) {
  const int64_t discEnd = m_layout.leadOut * kSectorBytes;
  int64_t pos = discByte;
  const int64_t end = discByte + int64_t(bytes);
  // Before the disc and past its lead-out: silence.
  if (pos < 0) {
    // For example, discByte -100 with 300 bytes zero-fills 100 bytes. If the whole request lies
    // before 0, end is negative and n equals bytes.
    const int64_t n = std::min<int64_t>(end, 0) - pos;
    std::memset(out, 0, size_t(n));
    pos += n;
  }
  const auto& segs = m_layout.segments;
  while (pos < end && pos < discEnd) {
    // The hint is used only if its segment starts at or before pos. Otherwise segment 0 is tried,
    // and if pos is not in it, upper_bound finds the last segment starting at or before pos.
    size_t i = m_lastSegment < segs.size() && segs[m_lastSegment].discByte <= pos ? m_lastSegment : 0;
    if (!(segs[i].discByte <= pos && pos < segs[i].discByte + segs[i].bytes)) {
      auto it = std::upper_bound(segs.begin(), segs.end(), pos,
                                 [](int64_t p, const ImageSegment& s) { return p < s.discByte; });
      i = size_t(it - segs.begin()) - 1;
    }
    const ImageSegment& s = segs[i];
    // Each call to ReadSegment is capped at its segment's end.
    const int64_t n = std::min(end, s.discByte + s.bytes) - pos;
    if (!ReadSegment(s, pos - s.discByte, out + (pos - discByte), size_t(n), error)) return false;
    pos += n;
    // When the read used up the segment, the hint moves to the next one.
    m_lastSegment = pos < s.discByte + s.bytes ? i : i + 1;
  }
  // Whatever lies past the lead-out is zero-filled.
  if (pos < end) std::memset(out + (pos - discByte), 0, size_t(end - pos));
  return true;
}

}  // namespace drelo
