// The partial-track extraction dialog's model: a start track and a stop track, each with a
// minutes/seconds/frames offset from the track's start, clamped to the track, and the section's
// length as the dialog's info line shows it.
#pragma once
#include <string>
#include <vector>

#include "pipeline/TaskBuilder.h"

class CDInfo;

struct Msf {
  int minutes = 0, seconds = 0, frames = 0;
  int Sectors() const { return (minutes * 60 + seconds) * 75 + frames; }
  static Msf FromSectors(int sectors);  // limited to the spin ranges 99:59:74
};

class CSectionModel {
 public:
  // The first and the last of `selectedTracks` (the first audio track when empty) are the initial
  // start and stop tracks; the section starts at the start of the one and ends at the end of the
  // other. The file name starts as the start track's title.
  CSectionModel(const CDInfo& info, const std::vector<int>& selectedTracks);

  const std::vector<int>& Tracks() const { return m_tracks; }  // the disc's audio tracks
  int FromTrack() const { return m_fromTrack; }
  int ToTrack() const { return m_toTrack; }
  Msf FromOffset() const { return m_from; }
  Msf ToOffset() const { return m_to; }
  void SetFromTrack(int track);
  void SetToTrack(int track);
  void SetFromOffset(const Msf& offset) { m_from = offset; }
  void SetToOffset(const Msf& offset) { m_to = offset; }

  // Start and stop sector: the track's start plus the offset, clamped to the track.
  int StartSector() const;
  int StopSector() const;
  // String 3182 for stop - start.
  std::string InfoLine() const;

  std::string name;
  bool compressed = true;

  // What the job needs; `trackOffset` is the view's.
  SectionSpec Spec(int trackOffset) const;

 private:
  int Clamped(int track, const Msf& offset) const;

  const CDInfo& m_info;
  std::vector<int> m_tracks;
  int m_fromTrack = 1, m_toTrack = 1;
  Msf m_from, m_to;
};
