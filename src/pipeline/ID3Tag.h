// ID3 tags (version 1 and version 2, written as ID3v2.3) of MPEG output files, over TagLib.
// TagLib's exceptions stop here: every operation reports failure as a value.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/Pictures.h"
#include "pipeline/TrackTask.h"

class CID3Tag {
 public:
  explicit CID3Tag(std::string fileName = {}) : m_strFileName(std::move(fileName)) {}
  void Init();

  // 1 when the file can be opened for reading and updating, else 0.
  int OpenFile();
  // Reads every tag type of the file into the fields; 1, or 0 on failure (message 3096).
  int LoadTag();
  // Writes the fields as the write flags say; 1, or 0 on failure (message 3095).
  int SaveTag_v2();
  // Copies the tags of `source` into `target`; 1, or 0 on failure.
  static int CopyTags(const std::string& source, const std::string& target);

  std::string m_strTitle, m_strArtist, m_strAlbum, m_strYear, m_strComment, m_strEncodedBy;
  std::string m_strCDIdentifier;  // the disc's TOC text, written as the MCDI frame
  std::string m_strFileName;
  std::string m_strGenre;
  uint8_t m_nTrack = 0;
  uint8_t m_nTotalTracks = 0;
  int m_nHasTag = 0;  // bit 0 version 1, bit 1 version 2 (after LoadTag)
  bool m_bWriteV2 = false;
  bool m_bWriteV1 = false;
  std::string m_strLength;  // milliseconds, decimal
  std::array<uint8_t, kTocBlockSize> m_TocBlock{};
  int m_nTrackFormat = 0;   // "ID3V2TrackNumber": 0 N, 1 N/TN, 2 0N, 3 0N/0TN
  std::string m_strDate;    // YYYY-MM-DD when known: TDRC in version 2.4, TDAT beside TYER in 2.3
  int m_nV2Version = 3;     // 3 or 4
  // Further properties in TagLib's keys (ALBUMARTIST, DISCNUMBER, ISRC, MusicBrainz IDs, ...),
  // and the front cover; both only in the version 2 tag.
  std::vector<std::pair<std::string, std::vector<std::string>>> m_extra;
  EmbeddedPicture m_picture;
};

// The record for a task's output file: names, numbers, the settings' texts, the TOC and length.
void FillId3Tag(CID3Tag& tag, const CTrackTask& task);

// The MCDI frame data: the text as 16-bit little-endian codes, at most 402, a zero code, zero fill
// to 804 bytes.
std::string McdiFrameData(const std::string& tocText);
// The TRCK text for a track format ("ID3V2TrackNumber").
std::string TrackFrameText(unsigned track, unsigned total, int format);
// Which versions to write (bit 0 v1, bit 1 v2) for the configured "ID3Version" and the encoder's
// capabilities.
int Id3VersionsToWrite(int configured, bool encoderV1, bool encoderV2);

// Tags the current task's output file with the album information. Always returns 0.
int WriteId3Tag(const CTrackTask& task, bool encoderV1, bool encoderV2);

// Creates `fileName` and, when n > 10, writes an empty ID3v2.3 tag of n bytes at its start.
bool ReserveId3TagSpace(const std::string& fileName, uint32_t n);
