/*
 * Computes a disc's AccurateRip identifiers from its table of contents, names the dBAR file they
 * select, parses the server's dBAR reply into submissions and compares a ripped track's two
 * checksums with them. It also parses the drive offset list and finds a drive in it, comparing
 * names by their letters and digits only. Both formats are read little-endian.
 */
#include "metadata/AccurateRip.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "disc/CDInfo.h"

namespace {

// A chunk header is one track-count byte and three 32-bit identifiers; each track entry is one
// confidence byte and two 32-bit checksums.
constexpr size_t kChunkHeaderBytes = 13;
constexpr size_t kChunkTrackBytes = 9;
constexpr size_t kDriveRecordBytes = 69;

// The caller must make sure that four bytes exist at `at`. Example: the bytes 78 56 34 12 give
// 0x12345678.
uint32_t ReadLe32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// Letters and digits only, upper case: "HL-DT-ST  - DVDRAM GH24NSD1" and "HL-DT-ST DVDRAM GH24NSD1"
// compare equal.
std::string DriveKey(const std::string& text) {
  std::string key;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c))) key += char(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

AccurateRipDiscIds AccurateRipIdsOf(const std::vector<AccurateRipTocTrack>& tracks, uint32_t leadOut, uint32_t cddbId) {
  AccurateRipDiscIds ids;
  ids.cddbId = cddbId;
  // Example: audio tracks 1 and 2 at sectors 0 and 15000 with a lead-out of 30000 give id1 = 45000
  // and id2 = 1*1 + 15000*2 + 30000*3 = 120001, because a start of 0 counts as 1 in id2. The sums
  // wrap modulo 2^32.
  for (const AccurateRipTocTrack& t : tracks) {
    if (!t.audio) continue;
    ++ids.trackCount;
    ids.id1 += t.start;
    ids.id2 += std::max<uint32_t>(t.start, 1) * uint32_t(t.number);
  }
  ids.id1 += leadOut;
  ids.id2 += leadOut * uint32_t(ids.trackCount + 1);
  return ids;
}

AccurateRipDiscIds AccurateRipIdsOf(const CDInfo& album) {
  std::vector<AccurateRipTocTrack> tracks;
  const int count = album.GetNumTracks();
  for (int i = 0; i < count; ++i) {
    const CTocEntry& e = album.GetTocEntry(i);
    // Entry `count`, one past the last track, is the lead-out; tracks with the data flag are left
    // out of the sums.
    tracks.push_back({e.btTrack, e.dwStartSector, (e.btFlags & kTocDataFlag) == 0});
  }
  return AccurateRipIdsOf(tracks, count > 0 ? album.GetTocEntry(count).dwStartSector : 0, album.GetDiscID());
}

std::string AccurateRipDbarPath(const AccurateRipDiscIds& ids) {
  char path[80];
  // The directories come from id1's lowest hex digit first: an id1 of 0x0001ABCD gives
  // "d/c/b/...".
  std::snprintf(path, sizeof path, "%x/%x/%x/dBAR-%03d-%08x-%08x-%08x.bin", ids.id1 & 0xF, (ids.id1 >> 4) & 0xF,
                (ids.id1 >> 8) & 0xF, ids.trackCount, ids.id1, ids.id2, ids.cddbId);
  return path;
}

std::optional<std::vector<AccurateRipSubmission>> ParseDbar(const std::string& bytes, std::string& error) {
  std::vector<AccurateRipSubmission> list;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < kChunkHeaderBytes) {
      error = "truncated AccurateRip reply (incomplete chunk header at byte " + std::to_string(at) + ")";
      return std::nullopt;
    }
    AccurateRipSubmission s;
    const int tracks = uint8_t(bytes[at]);
    s.ids.trackCount = tracks;
    s.ids.id1 = ReadLe32(bytes, at + 1);
    s.ids.id2 = ReadLe32(bytes, at + 5);
    s.ids.cddbId = ReadLe32(bytes, at + 9);
    at += kChunkHeaderBytes;
    // A chunk with no tracks is rejected rather than read as an empty submission.
    if (tracks == 0) {
      error = "malformed AccurateRip reply (chunk with no tracks)";
      return std::nullopt;
    }
    if (bytes.size() - at < size_t(tracks) * kChunkTrackBytes) {
      error = "truncated AccurateRip reply (chunk of " + std::to_string(tracks) + " tracks ends early)";
      return std::nullopt;
    }
    for (int i = 0; i < tracks; ++i, at += kChunkTrackBytes)
      s.tracks.push_back({uint8_t(bytes[at]), ReadLe32(bytes, at + 1), ReadLe32(bytes, at + 5)});
    list.push_back(std::move(s));
  }
  return list;
}

AccurateRipVerdict VerdictOf(const std::vector<AccurateRipSubmission>& db, const AccurateRipDiscIds& ids, int index,
                             uint32_t v1, uint32_t v2) {
  AccurateRipVerdict verdict;
  for (const AccurateRipSubmission& s : db) {
    // A submission counts only when all three identifiers and the track count match and it holds
    // an entry for `index`.
    if (s.ids.id1 != ids.id1 || s.ids.id2 != ids.id2 || s.ids.cddbId != ids.cddbId ||
        s.ids.trackCount != ids.trackCount || index < 0 || size_t(index) >= s.tracks.size())
      continue;
    const AccurateRipEntry& e = s.tracks[size_t(index)];
    if (e.confidence == 0) continue;
    ++verdict.submissions;
    // v2 is tested first, so a checksum equal to both reports version 2, and a tie in confidence
    // keeps the earlier submission. Example: entries of confidence 5 matching v1 and of confidence
    // 12 matching neither give Accurate with confidence 5, version 1 and 2 submissions.
    int version = e.crc == v2 ? 2 : e.crc == v1 ? 1 : 0;
    if (version != 0 && e.confidence > verdict.confidence) {
      verdict.result = AccurateRipResult::Accurate;
      verdict.confidence = e.confidence;
      verdict.version = version;
    }
  }
  // Counted entries with no match give Mismatch; with nothing counted the result stays NotPresent.
  if (verdict.result != AccurateRipResult::Accurate && verdict.submissions > 0)
    verdict.result = AccurateRipResult::Mismatch;
  return verdict;
}

std::string VerdictText(const AccurateRipVerdict& verdict) {
  switch (verdict.result) {
    case AccurateRipResult::Accurate:
      return "accurately ripped (confidence " + std::to_string(verdict.confidence) + ")";
    case AccurateRipResult::Mismatch:
      return "mismatch";
    case AccurateRipResult::NotPresent:
      break;
  }
  return "not present";
}

std::optional<std::vector<DriveOffset>> ParseDriveOffsets(const std::string& bytes, std::string& error) {
  if (bytes.size() % kDriveRecordBytes != 0) {
    error = "malformed drive offset list (" + std::to_string(bytes.size()) + " bytes is not a whole number of records)";
    return std::nullopt;
  }
  std::vector<DriveOffset> list;
  for (size_t at = 0; at < bytes.size(); at += kDriveRecordBytes) {
    DriveOffset d;
    // Two little-endian bytes read as a signed value: FE FF gives -2.
    d.offset = int16_t(uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
    std::string name = bytes.substr(at + 2, 32);
    // Cuts the name at its first zero byte; when there is none, all 32 bytes stay.
    name.resize(std::min(name.find('\0'), name.size()));
    for (char& c : name)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    d.drive = name;
    d.submissions = ReadLe32(bytes, at + 34);
    list.push_back(std::move(d));
  }
  return list;
}

std::optional<DriveOffset> FindDriveOffsetForInquiry(const std::vector<DriveOffset>& list, const std::string& inquiry) {
  std::string withoutRevision = inquiry;
  while (!withoutRevision.empty() && withoutRevision.back() == ' ') withoutRevision.pop_back();
  const size_t lastBlank = withoutRevision.rfind(' ');
  if (lastBlank != std::string::npos) withoutRevision.resize(lastBlank);
  // The list's names hold vendor and model only; match the text with and without its last word.
  for (const std::string& text : {inquiry, withoutRevision})
    if (auto found = FindDriveOffset(list, text, "")) return found;
  return std::nullopt;
}

std::optional<DriveOffset> FindDriveOffset(const std::vector<DriveOffset>& list, const std::string& vendor,
                                           const std::string& model) {
  const std::string key = DriveKey(vendor + model);
  // An empty key would equal the key of any name with no letters or digits, so it finds nothing.
  if (key.empty()) return std::nullopt;
  for (const DriveOffset& d : list)
    if (DriveKey(d.drive) == key) return d;
  return std::nullopt;
}
