/*
 * Works in CD sectors, 75 per second and 4500 per minute. For both the start and the stop it holds
 * a track number and an Msf offset from that track's start. These become absolute sectors only on
 * demand, capped at the track's save-end sector. Spec turns the capped sectors back into offsets
 * from each track's start for the job.
 */
#include "models/SectionModel.h"

#include <algorithm>

#include "core/Config.h"
#include "core/Language.h"
#include "disc/CDInfo.h"

Msf Msf::FromSectors(int sectors) {
  // Clamps to 0..449999, the most the spin fields show. For example, 6000 sectors give 6000/4500 =
  // 1 minute, 80 % 60 = 20 seconds and 0 frames.
  sectors = std::clamp(sectors, 0, (99 * 60 + 59) * 75 + 74);
  return {sectors / 4500, (sectors / 75) % 60, sectors % 75};
}

// Selected tracks that are not audio tracks are dropped, and first and last follow the given order
// without sorting. With no audio track at all, both tracks stay 1 and the name is empty.
CSectionModel::CSectionModel(const CDInfo& info, const std::vector<int>& selectedTracks) : m_info(info) {
  for (int i = 0; i < info.GetNumTracks(); ++i)
    if (info.IsAudioTrack(info.GetTrack(i))) m_tracks.push_back(info.GetTrack(i));
  std::vector<int> chosen;
  for (int t : selectedTracks)
    if (std::find(m_tracks.begin(), m_tracks.end(), t) != m_tracks.end()) chosen.push_back(t);
  if (chosen.empty() && !m_tracks.empty()) chosen.push_back(m_tracks.front());
  if (!chosen.empty()) {
    m_fromTrack = chosen.front();
    m_toTrack = chosen.back();
  }
  compressed = Config().PCopyEncType != 0;
  const int fromIndex = info.FindTrackIndex(m_fromTrack);
  name = fromIndex >= 0 ? info.GetTrackName(fromIndex) : std::string();
  // This sets the stop offset to the stop track's length, so the section ends at that track's end.
  SetToTrack(m_toTrack);
}

// The start offset is kept; only SetToTrack resets its offset.
void CSectionModel::SetFromTrack(int track) { m_fromTrack = track; }

void CSectionModel::SetToTrack(int track) {
  m_toTrack = track;
  // The stop starts at the track's end.
  m_to = Msf::FromSectors(m_info.GetSaveEndSector(track) - m_info.GetStartSector(track));
}

// Only the end is enforced: the offset is added to the track's start and capped at its save-end
// sector.
int CSectionModel::Clamped(int track, const Msf& offset) const {
  const int start = m_info.GetStartSector(track), end = m_info.GetSaveEndSector(track);
  return std::min(start + offset.Sectors(), end);
}

int CSectionModel::StartSector() const { return Clamped(m_fromTrack, m_from); }
int CSectionModel::StopSector() const { return Clamped(m_toTrack, m_to); }

std::string CSectionModel::InfoLine() const {
  // The stop sector is ripped too: the count is what the file will hold.
  const int length = std::max(0, StopSector() - StartSector() + 1);
  // For example, start 1000 and stop 1074 give 75 sectors, shown as 0 minutes, 1 second, 0 frames.
  return FormatString(3182, length / 4500, (length / 75) % 60, length % 75, length);
}

SectionSpec CSectionModel::Spec(int trackOffset) const {
  SectionSpec s;
  s.fromTrack = m_fromTrack;
  // Offsets are taken after capping, relative to each track's own start.
  s.fromOffset = StartSector() - m_info.GetStartSector(m_fromTrack);
  s.toTrack = m_toTrack;
  s.toOffset = StopSector() - m_info.GetStartSector(m_toTrack);
  s.name = name;
  s.compressed = compressed;
  s.trackOffset = trackOffset;
  return s;
}
