// The album record of the disc in the drive: its table of contents, the identifiers computed from
// it (CDDB disc ID, volume ID, TOC text, raw TOC block) and the texts that name it. The local
// sources (CDPlayer.ini, the Winamp CD database, CD-Text) live here; the local CDDB store plugs in
// through CDInfoHooks so this layer does not depend on the metadata layer.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Drelo.h"

class CDreloLibrary;
class CDInfo;

inline constexpr int kMaxTocSlots = 100;     // 99 tracks plus the lead-out
inline constexpr int kMaxTracks = 99;
inline constexpr int kTocBlockBytes = 804;
inline constexpr int kLeadInSectors = 150;    // disc time = logical sector + 150
inline constexpr int kSectorsPerSecond = 75;
inline constexpr int kSectorsPerMinute = 4500;
// From an enhanced CD's audio lead-out to its data track's start: the first session's lead-out,
// the second one's lead-in and the data track's pregap.
inline constexpr int kSessionGapSectors = 11400;
inline constexpr uint8_t kTocDataFlag = DR_TOC_FLAG_DATA;
inline constexpr uint8_t kTocLeadOut = DR_TOC_LEADOUT;

// What a MusicBrainz release tells about one track beyond its name.
struct CTrackRelease {
  std::string artist;                  // the track's own artist, when it is not the album artist
  std::vector<std::string> artistIds;  // MusicBrainz artist IDs of the track's credit
  std::string isrc;
  std::string recordingId, trackId;    // MusicBrainz recording and (release) track IDs
};

// What a MusicBrainz release tells about the album beyond its texts, and its front cover.
struct CAlbumRelease {
  std::string releaseId, releaseGroupId;  // MusicBrainz identifiers
  std::string discId;                     // the MusicBrainz disc ID the release was found by
  std::vector<std::string> artistIds;     // of the album artist's credit
  std::string date;                       // YYYY, YYYY-MM or YYYY-MM-DD
  std::string country, label, catalogNumber, barcode, format;
  int discNumber = 0, discTotal = 0;      // the medium's position and the release's media; 0 unknown
  bool compilation = false;               // tracks of several artists
  bool frontCoverListed = false;          // the Cover Art Archive has a front image
  std::string coverFile;                  // the album's front cover image, empty for none
};

// One TOC entry plus the names of the track in the same slot (slot i = track i + 1).
struct CTocEntry {
  uint8_t reserved[2] = {0, 0};
  uint8_t btFlags = 0;
  uint8_t btTrack = 0;
  uint32_t dwStartSector = 0;
  std::string m_strTrackName;
  std::string m_strExtTrackName;
  CTrackRelease m_release;
};

// Which source filled the record in ReadCDInfo.
enum class CDInfoSource { None, LocalCDDB, CDPlayerIni, WinampDB, CDText };
const char* CDInfoSourceName(CDInfoSource source);

// Steps of the source chain that belong to the metadata layer. It installs them at start-up; with
// none installed the local store answers "not found" and saving skips it.
struct CDInfoHooks {
  std::function<bool(CDInfo&)> readLocalCDDB;  // true when the record was filled (or a remote lookup ran)
  std::function<bool(CDInfo&)> saveLocalCDDB;  // stores the record in the local store; false on failure
  // The album saved from a MusicBrainz release (identifiers, track artists, cover): `texts` also
  // takes its names, for a disc no other source knew. True when one was found.
  std::function<bool(CDInfo&, bool texts)> readSavedRelease;
  std::function<bool(const CDInfo&)> saveRelease;  // false on failure
};
CDInfoHooks& GetCDInfoHooks();

class CDInfo {
 public:
  CDInfo();

  // --- Table of contents and identifiers ---
  // Reads the TOC through the library (the process-wide one by default); the library's status.
  int32_t ReadToc();
  int32_t ReadToc(CDreloLibrary& library);
  // Sets the TOC from entries as the library delivers them (entries 0..N, the last the lead-out),
  // with the same rules as ReadToc. For callers that have a TOC without a drive.
  void SetToc(const std::vector<DR_TocEntryData>& entries);

  int GetNumTracks() const { return m_nNumtracks; }
  const CTocEntry& GetTocEntry(int index) const { return m_TrackInfo.at(size_t(index)); }
  uint8_t GetTrack(int index) const { return m_TrackInfo.at(size_t(index)).btTrack; }
  uint8_t GetFlags(int index) const { return m_TrackInfo.at(size_t(index)).btFlags; }
  const uint8_t* GetTocBlock() const { return m_TocBlock.data(); }
  // Entry index of a track number, or -1.
  int FindTrackIndex(int track) const;
  // True when the track number exists and its data bit is clear.
  bool IsAudioTrack(int track) const;

  int32_t GetStartSector(int track) const;
  // The track's last sector. An image's layout says where it is; a drive's TOC only gives starts,
  // so the last track before a data session ends at that session's start less the session gap.
  int32_t GetEndSector(int track) const;
  // The last sector a rip reads: the end, except that on a drive (whose TOC has no layout) the last
  // track before a data session stops 10 sectors early, for drives that cannot read up to the end
  // of a session.
  int32_t GetSaveEndSector(int track) const;
  // True when the ends come from the disc's layout (an image drive), not from the TOC alone.
  bool HasLayoutEnds() const { return m_bLayoutEnds; }
  bool IsLastAudioTrack(int track) const;
  std::string GetTrackDuration(int track) const;
  std::string GetStartTime(int track) const;
  uint64_t GetTrackSizeBytes(int track) const;

  uint32_t CalculateDiscID();
  uint32_t GetDiscID() const { return m_dwDiscID; }
  void SetDiscID(uint32_t id) { m_dwDiscID = id; }
  uint32_t GetVolID() const { return m_dwVolID; }
  const std::string& GetVolIDText() const { return m_strVolID; }
  const std::string& GetTocText() const { return m_strTocText; }
  int GetTotalSecs() const { return m_nTotalSecs; }

  // --- Album texts ---
  // Every setter passes its text through the one cleaning rule (core/TextClean.h): whatever source
  // fills the record, it holds valid UTF-8 without control characters.
  void Init();
  const std::string& GetArtist() const { return m_strArtist; }
  void SetArtist(const std::string& text);
  const std::string& GetTitle() const { return m_strTitle; }
  void SetTitle(const std::string& text);
  const std::string& GetExtDisc() const { return m_strExtDisc; }
  void SetExtDisc(const std::string& text);
  const std::string& GetYear() const { return m_strYear; }
  void SetYear(const std::string& text);
  const std::string& GetGenre() const { return m_strGenre; }
  void SetGenre(const std::string& text);
  std::string GetCDDBCat();
  const std::string& GetCDDBCatRaw() const { return m_strCDDBCat; }
  void SetCDDBCat(const std::string& text);
  int GetRevision() const { return m_nRevision; }
  void SetRevision(int revision) { m_nRevision = revision; }
  const std::string& GetSubmittedVia() const { return m_strSubmittedVia; }
  void SetSubmittedVia(const std::string& text);
  // Slot index is 0-based (slot 0 is track 1); out-of-range slots read empty and are not stored.
  std::string GetTrackName(int slot) const;
  void SetTrackName(const std::string& text, int slot);
  std::string GetExtTrackName(int slot) const;
  void SetExtTrackName(const std::string& text, int slot);
  // The release the album was taken from (empty fields when none), and per slot its track facts.
  // Init clears them; the texts above stay the ones the user sees and edits.
  const CAlbumRelease& GetRelease() const { return m_release; }
  void SetRelease(const CAlbumRelease& release);
  CTrackRelease GetTrackRelease(int slot) const;
  void SetTrackRelease(const CTrackRelease& release, int slot);
  void SetCoverFile(const std::string& path) { m_release.coverFile = path; }

  // --- Sources ---
  // Computes the disc ID, sets the defaults and asks the local sources in order; returns (and
  // remembers) the one that answered.
  CDInfoSource ReadCDInfo();
  CDInfoSource GetInfoSource() const { return m_infoSource; }
  bool ReadLocalCDDB();
  bool ReadCDPlayerIni();
  // Writes the disc's section into CDPlayer.ini; false when the file could not be read or written.
  bool SaveCDPlayerIni();
  int ReadFromWinampDB();
  bool ReadCDText();
  bool ReadCDText(CDreloLibrary& library);
  // Parses a raw CD-Text block (4-byte header, 18-byte packs) into the record.
  bool ApplyCDText(const std::vector<uint8_t>& block);
  // Stores the record where the settings say; false when a store could not be written.
  bool SaveCDInfo();

  // Where CDPlayer.ini lives: the program directory.
  static std::string CDPlayerIniPath();

 private:
  void ComputeVolumeID();
  void ComputeTocText();

  // TOC.
  std::array<CTocEntry, kMaxTocSlots> m_TrackInfo;
  int m_nNumtracks = 0;
  std::array<uint8_t, kTocBlockBytes> m_TocBlock{};
  std::array<int32_t, kMaxTocSlots> m_layoutLastSector{};  // per entry, when the layout gives it
  bool m_bLayoutEnds = false;
  std::string m_strTocText;
  uint32_t m_dwVolID = 0;
  std::string m_strVolID;
  uint32_t m_dwDiscID = 0;
  int m_nTotalSecs = 0;

  // Album texts.
  std::string m_strArtist, m_strTitle, m_strExtDisc, m_strYear, m_strGenre, m_strCDDBCat;
  int m_nRevision = -1;
  std::string m_strSubmittedVia;
  CAlbumRelease m_release;
  CDInfoSource m_infoSource = CDInfoSource::None;
};

// The document's read of a newly detected disc: the TOC, then the album information.
class CMivuDoc {
 public:
  // The status of the TOC read; the album information is read only when it succeeded.
  int32_t ReadCDInfo();
  CDInfo& GetCDInfo() { return m_cdInfo; }

 private:
  CDInfo m_cdInfo;
};
