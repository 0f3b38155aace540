// The layout of a disc image: its tracks as a drive's TOC shows them, and where every byte of the
// disc comes from (a range of a file, or generated silence). Cue sheets, cdrdao toc files and nrg
// images are all read into this one form, checked, and then read back exactly.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace drelo {

inline constexpr int kSectorBytes = 2352;
inline constexpr int kFrameBytes = 4;  // one stereo sample frame
inline constexpr int kFramesPerSector = kSectorBytes / kFrameBytes;
// The highest address a TOC can hold is 99:59:74, which includes the 2-second lead-in.
inline constexpr int64_t kMaxLeadOut = 100 * 60 * 75 - 1 - 150;
// Between two sessions of a disc: the first one's lead-out and the next one's lead-in (a sheet may
// give other lengths), then the 2-second pregap of the next session's first track. Together the
// 11400 sectors that separate an enhanced CD's audio lead-out from its data track.
inline constexpr int64_t kSessionLeadOutSectors = 6750;
inline constexpr int64_t kSessionLeadInSectors = 4500;
inline constexpr int64_t kSessionPregapSectors = 150;

// TOC control bits.
inline constexpr uint8_t kFlagPreEmphasis = 0x01;
inline constexpr uint8_t kFlagCopyPermitted = 0x02;
inline constexpr uint8_t kFlagData = 0x04;
inline constexpr uint8_t kFlagFourChannel = 0x08;

enum class SourceFormat {
  RawLittleEndian,  // CD-DA as drives deliver it (cue BINARY)
  RawBigEndian,     // byte-swapped samples (cue MOTOROLA, cdrdao raw audio)
  Sound,            // anything libsndfile decodes, 44.1 kHz 16-bit stereo
};

// One file the image takes bytes from.
struct ImageSource {
  std::string path;      // resolved, as opened
  SourceFormat format = SourceFormat::RawLittleEndian;
  int64_t bytes = 0;     // raw: file size; sound: frames × 4
};

// A stretch of the disc's byte stream: `bytes` bytes from disc byte `discByte`.
struct ImageSegment {
  int64_t discByte = 0;
  int64_t bytes = 0;
  int source = -1;         // index into the sources; -1: silence
  int64_t sourceByte = 0;  // raw: file offset; sound: frames × 4 from the start of the audio
  int32_t stride = kSectorBytes;  // bytes between sector starts in the file (2448 with subchannels)
};

struct ImageTrack {
  int number = 0;
  int64_t start = 0;  // disc sector of index 1
  int64_t begin = -1; // disc sector where the track's own sectors begin (its pregap); -1: at start
  // The sector after the track's last one. Set by the reader where a session ends; otherwise
  // CheckLayout makes it the next track's start (a pregap belongs to the track before it, as a
  // drive's TOC shows it), or the next track's begin when that track is of the other kind, or the
  // lead-out.
  int64_t end = 0;
  uint8_t flags = 0;  // TOC control bits
  std::string isrc, title, performer, songwriter;
  int line = 0;       // where the sheet declares it
  bool IsData() const { return (flags & kFlagData) != 0; }
};

struct ImageLayout {
  std::string sheet;  // the file the layout was read from
  std::vector<ImageTrack> tracks;
  int64_t leadOut = 0;  // disc sector
  std::string catalog, title, performer, songwriter;
  std::vector<ImageSource> sources;
  std::vector<ImageSegment> segments;  // in disc order, without gaps, ending at leadOut × 2352
};

// How the readers of sheets reach files: turns a name written in the sheet into an opened-and-measured
// source. The real one resolves paths beside the sheet; the fuzz target fakes files.
class SourceResolver {
 public:
  virtual ~SourceResolver() = default;
  enum class Kind {
    Binary,    // raw little-endian CD-DA (a WAVE file named as BINARY is still read as sound)
    Motorola,  // raw big-endian
    Audio,     // a sound file
    TocAudio,  // a sound file by its content, else raw big-endian
  };
  // Fills `source` or sets `error` (without location; the caller adds file and line).
  virtual bool Resolve(const std::string& name, Kind kind, ImageSource& source, std::string& error) = 0;
};

// Resolves names relative to the sheet's folder (with a case-insensitive fallback), accepts only
// regular files, and measures sound files through libsndfile.
std::unique_ptr<SourceResolver> MakeFileResolver(const std::string& sheetPath);

// Readers of the sheet formats. `text` is the sheet's content, `sheetPath` names it in messages.
// On failure `error` is "FILE:LINE: what is wrong" (or "FILE: ..." when no line is to blame).
bool ParseCueSheet(std::string_view text, const std::string& sheetPath, SourceResolver& files, ImageLayout& out,
                   std::string& error);
bool ParseTocFile(std::string_view text, const std::string& sheetPath, SourceResolver& files, ImageLayout& out,
                  std::string& error);
// nrg images carry their layout in a chunk list at the end of the file; `fileBytes` is the whole
// file when it is small, otherwise the reader asks `readAt` for ranges.
using ReadAt = std::function<bool(int64_t offset, void* buffer, size_t bytes)>;
bool ParseNrgImage(int64_t fileSize, const ReadAt& readAt, const std::string& path, ImageLayout& out,
                   std::string& error);

// Reads the image named by `path` (by its extension: .cue, .toc, .nrg; anything else by content).
bool LoadImageLayout(const std::string& path, ImageLayout& out, std::string& error);

// Checks what every reader must guarantee: 1 to 99 tracks numbered in sequence, ascending starts,
// every track at least one sector long, a lead-out within the largest disc, and segments that
// cover the disc exactly; fills in the tracks' ends. `error` names the sheet and the line of the offending track.
bool CheckLayout(ImageLayout& layout, std::string& error);

// Reads disc bytes from an image. Bytes before the disc's start and past its lead-out are silence.
class ImageReader {
 public:
  explicit ImageReader(const ImageLayout& layout);
  ~ImageReader();
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;

  // Fills `out` with disc bytes [discByte, discByte + bytes). False with `error` when a file
  // cannot be read or has shrunk since the layout was made.
  bool Read(int64_t discByte, uint8_t* out, size_t bytes, std::string& error);

 private:
  struct OpenSource;
  bool ReadSegment(const ImageSegment& seg, int64_t from, uint8_t* out, size_t bytes, std::string& error);
  OpenSource* Open(int index, std::string& error);
  const ImageLayout& m_layout;
  std::vector<std::unique_ptr<OpenSource>> m_open;
  size_t m_lastSegment = 0;
};

}  // namespace drelo
