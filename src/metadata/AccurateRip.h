// The AccurateRip database: the disc's identifiers and the path of its dBAR file, the parsed dBAR
// reply, the verdict for each ripped track, and the list of drive read offsets.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CDInfo;

struct AccurateRipTocTrack {
  int number = 0;
  uint32_t start = 0;  // logical sector
  bool audio = true;
};

struct AccurateRipDiscIds {
  uint32_t id1 = 0;
  uint32_t id2 = 0;
  uint32_t cddbId = 0;
  int trackCount = 0;
};

// The sums run over the audio tracks (each start times its track number); the disc's real lead-out
// (past an enhanced CD's data track) is added once, and times the number of audio tracks + 1.
AccurateRipDiscIds AccurateRipIdsOf(const std::vector<AccurateRipTocTrack>& tracks, uint32_t leadOut, uint32_t cddbId);
AccurateRipDiscIds AccurateRipIdsOf(const CDInfo& album);
// "x/y/z/dBAR-NNN-AAAAAAAA-BBBBBBBB-CCCCCCCC.bin" (x, y, z: the last three hex digits of id1).
std::string AccurateRipDbarPath(const AccurateRipDiscIds& ids);

// One pressing's checksums as a dBAR reply lists them.
struct AccurateRipEntry {
  uint8_t confidence = 0;
  uint32_t crc = 0;          // matches the v1 or the v2 checksum of the track
  uint32_t frame450Crc = 0;  // used to find a drive's offset
};
struct AccurateRipSubmission {
  AccurateRipDiscIds ids;
  std::vector<AccurateRipEntry> tracks;
};

// Parses a dBAR reply. nullopt, with the reason, when the bytes are not a sequence of whole
// chunks (a truncated or foreign reply); an empty reply is an empty list.
std::optional<std::vector<AccurateRipSubmission>> ParseDbar(const std::string& bytes, std::string& error);

enum class AccurateRipResult { NotPresent, Accurate, Mismatch };
struct AccurateRipVerdict {
  AccurateRipResult result = AccurateRipResult::NotPresent;
  int confidence = 0;   // of the best matching submission
  int version = 0;      // 1 or 2: which checksum matched
  int submissions = 0;  // entries with a confidence for this track
};

// The verdict for track `index` (0-based among the audio tracks) from its two checksums; only
// submissions with the disc's identifiers count.
AccurateRipVerdict VerdictOf(const std::vector<AccurateRipSubmission>& db, const AccurateRipDiscIds& ids,
                             int index, uint32_t v1, uint32_t v2);
// "accurately ripped (confidence N)", "not present" or "mismatch".
std::string VerdictText(const AccurateRipVerdict& verdict);

// One line of the drive offset list.
struct DriveOffset {
  std::string drive;  // "VENDOR - MODEL" as the list spells it
  int offset = 0;     // samples
  uint32_t submissions = 0;
};
// Records of 69 bytes: offset (16 bits), name (32 bytes), submission count (32 bits), rest unused.
std::optional<std::vector<DriveOffset>> ParseDriveOffsets(const std::string& bytes, std::string& error);
// The entry whose drive name matches the drive's vendor and model (blanks and case ignored).
std::optional<DriveOffset> FindDriveOffset(const std::vector<DriveOffset>& list, const std::string& vendor,
                                           const std::string& model);
// The entry for a drive known by its inquiry text "VENDOR MODEL REVISION" (the revision, the last
// word, may be left out).
std::optional<DriveOffset> FindDriveOffsetForInquiry(const std::vector<DriveOffset>& list, const std::string& inquiry);
