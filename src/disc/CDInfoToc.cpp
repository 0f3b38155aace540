// Table of contents and the identifiers computed from it. Integer arithmetic on sector numbers.
#include <cstdio>
#include <cstring>

#include "core/Trace.h"
#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"

namespace {

// A first entry this far out is a drive's garbage, not a real start.
constexpr uint32_t kBogusFirstStart = 360000;
// TOC text: a data track's start is written relative to the session gap.
constexpr int kDataTrackTextOffset = 11100;

// Prints m:ss.ff: whole minutes, seconds within the minute, and the sector remainder modulo
// kSectorsPerSecond.
std::string FormatSectors(int32_t sectors) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u:%02u.%02u", unsigned(sectors / kSectorsPerMinute),
                unsigned((sectors % kSectorsPerMinute) / kSectorsPerSecond),
                unsigned(sectors % kSectorsPerSecond));
  return buf;
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

// Decimal digit sum: 187 gives 16, zero gives 0.
int DigitSum(uint32_t n) {
  int sum = 0;
  for (; n > 0; n /= 10) sum += int(n % 10);
  return sum;
}

}  // namespace

int32_t CDInfo::ReadToc() { return ReadToc(DreloLib()); }

// Returns LoadToc's status, yet reads entries whenever TocTrackCount is positive: n tracks plus
// the lead-out at index n, with n capped at kMaxTracks.
int32_t CDInfo::ReadToc(CDreloLibrary& library) {
  PLYM_TRACE_ENTRY(TraceModule::CDInfo, "CDInfo::ReadToc()");
  int32_t status = library.LoadToc();
  int n = library.TocTrackCount();
  std::vector<DR_TocEntryData> entries;
  if (n > 0) {
    if (n > kMaxTracks) n = kMaxTracks;
    for (int i = 0; i <= n; ++i) {
      DR_TocEntryData e{};
      library.TocEntry(i, e);
      entries.push_back(e);
    }
  }
  // SetToc clears m_bLayoutEnds, so the layout ends are taken after it.
  SetToc(entries);
  // An image's layout knows where each track ends; take every end or none.
  std::array<int32_t, kMaxTocSlots> last{};
  bool known = n > 0;
  // Each end must lie between its track's start and the next entry's start; one failure or a
  // missing operation keeps the TOC-derived ends for every track.
  for (int i = 0; known && i < m_nNumtracks; ++i) {
    const int32_t start = int32_t(m_TrackInfo[i].dwStartSector), next = int32_t(m_TrackInfo[i + 1].dwStartSector);
    known = library.TocTrackLastSector(i, last[size_t(i)]) == DR_OK && last[size_t(i)] >= start &&
            last[size_t(i)] < next;
  }
  if (known) {
    m_layoutLastSector = last;
    m_bLayoutEnds = true;
  }
  PLYM_TRACE_EXIT(TraceModule::CDInfo, "CDInfo::ReadToc() = %d", status);
  return status;
}

void CDInfo::SetToc(const std::vector<DR_TocEntryData>& given) {
  m_strTocText.clear();
  m_TocBlock.fill(0);
  std::vector<DR_TocEntryData> entries = given;
  if (entries.size() > size_t(kMaxTocSlots)) entries.resize(kMaxTocSlots);
  // Cleared so a shorter TOC leaves no slot of the previous disc behind.
  for (auto& slot : m_TrackInfo) {
    slot.btFlags = 0;
    slot.btTrack = 0;
    slot.dwStartSector = 0;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const DR_TocEntryData& e = entries[i];
    std::memcpy(m_TocBlock.data() + 8 * i, &e, 8);
    CTocEntry& slot = m_TrackInfo[i];
    slot.btFlags = e.btFlags;
    slot.btTrack = e.btTrack;
    slot.dwStartSector = (i == 0 && e.dwStartSector >= kBogusFirstStart) ? 0 : e.dwStartSector;
    PLYM_TRACE0(TraceModule::CDInfo, "Track 0x%x, btFlags=0x%x, dwStartSector=%d", slot.btTrack,
                slot.btFlags, int(slot.dwStartSector));
  }
  // The last entry is the lead-out, so three entries mean two tracks.
  m_nNumtracks = entries.empty() ? 0 : int(entries.size()) - 1;
  m_bLayoutEnds = false;
  ComputeVolumeID();
  ComputeTocText();
  m_strVolID = Hex(m_dwVolID);
  PLYM_TRACE0(TraceModule::CDInfo, "Volume ID is calculated, value is 0x%x", m_dwVolID);
}

// Sums each track's start plus lead-in packed as minutes<<16 | seconds<<8 | frames, stopping
// before the first track from the third on whose data flag differs from its predecessor. After one
// or two summed tracks, the raw start of the entry it stopped at (the lead-out or the other-flag
// track) is added, less the first start's frames; no tracks give 0.
void CDInfo::ComputeVolumeID() {
  uint32_t sum = 0, firstFrames = 0;
  int k = 0;
  const int n = m_nNumtracks;
  for (; k < n; ++k) {
    uint32_t t = m_TrackInfo[k].dwStartSector + kLeadInSectors;
    if (k >= 2 && ((m_TrackInfo[k].btFlags ^ m_TrackInfo[k - 1].btFlags) & kTocDataFlag)) break;
    sum += (t / kSectorsPerMinute) * 65536 + ((t / kSectorsPerSecond) % 60) * 256 + (t % kSectorsPerSecond);
    if (k == 0) firstFrames = t % kSectorsPerSecond;
  }
  if (k == 1 || k == 2) sum += m_TrackInfo[k].dwStartSector - firstFrames;
  m_dwVolID = sum;
}

// Writes the hex count of audio tracks, then "+start" per entry with lead-in added, up to and
// including the lead-out, which is not counted; a data track's start is written less
// kDataTrackTextOffset and ends the text. Two audio tracks give "2+a+b+c".
void CDInfo::ComputeTocText() {
  std::string text;
  uint32_t audio = 0;
  for (int i = 0; i <= m_nNumtracks && i < kMaxTocSlots; ++i) {
    const CTocEntry& e = m_TrackInfo[i];
    if (m_nNumtracks == 0) break;
    if (e.btFlags & kTocDataFlag) {
      text += "+" + Hex(e.dwStartSector - kDataTrackTextOffset);
      break;
    }
    text += "+" + Hex(e.dwStartSector + kLeadInSectors);
    if (e.btTrack == kTocLeadOut) break;
    ++audio;
  }
  m_strTocText = m_nNumtracks == 0 ? std::string() : Hex(audio) + text;
}

int CDInfo::FindTrackIndex(int track) const {
  for (int i = 0; i <= m_nNumtracks && i < kMaxTocSlots; ++i)
    if (m_TrackInfo[i].btTrack == track) return i;
  return -1;
}

bool CDInfo::IsAudioTrack(int track) const {
  int i = FindTrackIndex(track);
  return i >= 0 && !(m_TrackInfo[i].btFlags & kTocDataFlag);
}

int32_t CDInfo::GetStartSector(int track) const {
  int i = FindTrackIndex(track);
  return i < 0 ? -1 : int32_t(m_TrackInfo[i].dwStartSector);
}

// True when the next entry is a real track with the other data flag, such as audio before a data
// session; false before the lead-out.
bool CDInfo::IsLastAudioTrack(int track) const {
  int i = FindTrackIndex(track);
  if (i < 0 || i + 1 >= kMaxTocSlots || i + 1 > m_nNumtracks) return false;
  const CTocEntry& next = m_TrackInfo[i + 1];
  return next.btTrack != kTocLeadOut && ((next.btFlags ^ m_TrackInfo[i].btFlags) & kTocDataFlag);
}

int32_t CDInfo::GetEndSector(int track) const {
  int i = FindTrackIndex(track);
  if (i < 0) return -1;
  if (m_bLayoutEnds && i < m_nNumtracks) return m_layoutLastSector[size_t(i)];
  // With no entry after it, as for the lead-out itself, the end is start minus 1, so its duration
  // comes out as zero.
  if (i + 1 >= kMaxTocSlots || i + 1 > m_nNumtracks) return int32_t(m_TrackInfo[i].dwStartSector) - 1;
  int32_t next = int32_t(m_TrackInfo[i + 1].dwStartSector);
  if (IsLastAudioTrack(track)) {
    PLYM_TRACE0(TraceModule::CDInfo, "Correct end-sector of track %d for session lead-out time by 11400 sectors ",
                i + 2);
    return next - kSessionGapSectors - 1;
  }
  return next - 1;
}

int32_t CDInfo::GetSaveEndSector(int track) const {
  int32_t end = GetEndSector(track);
  // Only TOC-estimated ends lose 10 more sectors before a data track; layout ends and the -1 of an
  // unknown track stay.
  if (end >= 0 && !m_bLayoutEnds && IsLastAudioTrack(track)) end -= 10;
  return end;
}

std::string CDInfo::GetTrackDuration(int track) const {
  int32_t start = GetStartSector(track), end = GetEndSector(track);
  int32_t length = end - start + 1;
  if (start < 0 || end < 0 || length <= 0) return "0:00.00";
  return FormatSectors(length);
}

std::string CDInfo::GetStartTime(int track) const {
  int32_t start = GetStartSector(track);
  return start < 0 ? "0:00.00" : FormatSectors(start);
}

uint64_t CDInfo::GetTrackSizeBytes(int track) const {
  int32_t start = GetStartSector(track), end = GetEndSector(track);
  // Unknown tracks and an end not past the start give 0.
  if (start < 0 || end < 0 || end <= start) return 0;
  return uint64_t(end - start) * DR_SECTOR_BYTES;
}

// Per track, the start second (lead-in included) adds its digit sum to n, and the distance to the
// next start adds to t, so t telescopes to the lead-out second minus the first. Starts at seconds
// 2 and 187, lead-out at 300: n = 18, t = 298, ID = 0x12012A02.
uint32_t CDInfo::CalculateDiscID() {
  uint32_t n = 0, t = 0;
  const int count = m_nNumtracks;
  for (int i = 0; i < count; ++i) {
    uint32_t s = (m_TrackInfo[i].dwStartSector + kLeadInSectors) / kSectorsPerSecond;
    n += uint32_t(DigitSum(s));
    t += (m_TrackInfo[i + 1].dwStartSector + kLeadInSectors) / kSectorsPerSecond - s;
  }
  // count is passed as a track number, so that track's layout or gap rule applies.
  m_nTotalSecs = count > 0 ? (GetEndSector(count) + 151) / kSectorsPerSecond : 0;
  m_dwDiscID = ((n % 255) << 24) | (t << 8) | uint32_t(count);
  return m_dwDiscID;
}
