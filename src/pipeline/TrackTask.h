// One unit of work of a ripping or conversion job, and the process-wide list of the current job.
#pragma once
#include <array>
#include <memory>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "encoders/EncoderTask.h"

class CDInfo;

constexpr size_t kTocBlockSize = 804;

// What complete tags say beyond the names: the release's facts (from MusicBrainz, empty otherwise),
// the disc numbering and the album's front cover.
struct CTrackTagFacts {
  std::string date;                     // YYYY[-MM[-DD]]; empty: the year stands for it
  int discNumber = 0, discTotal = 0;    // 0: not known
  bool compilation = false;
  std::string isrc;
  std::string label, catalogNumber, barcode, country, media;
  std::string releaseId, releaseGroupId, recordingId, trackId, discId;  // MusicBrainz identifiers
  std::vector<std::string> artistIds, albumArtistIds;
  std::string coverFile;                // front cover image (JPEG or PNG), empty for none
};

// The encoder's part of the record (names, numbers, m_strFile, m_strOutputDir, m_strOutFile) comes
// from CEncoderTask, so a job hands its task to the encoder as it is.
struct CTrackTask : CEncoderTask {
  std::string m_strAlbumArtist;  // %A
  CTrackTagFacts m_facts;
  uint32_t m_dwCddbId = 0;       // %6
  uint32_t m_dwVolumeId = 0;     // %5
  int32_t m_nStartSector = 0;
  int32_t m_nEndSector = 0;      // last sector to read, inclusive
  int32_t m_nLengthInMs = 0;
  int32_t m_nEncoderId = -1;     // -1: the fixed PCM WAV writer
  bool m_bRip = false;
  bool m_bNormalize = false;
  bool m_bEncode = false;
  bool m_bDeleteWav = false;
  bool m_bRiffWav = false;
  int32_t m_nPeakValue = INT32_MAX;  // 0 = not measured yet during a job
  double m_dNormFactor = 1.0;
  std::array<uint8_t, kTocBlockSize> m_TocBlock{};
};

// The ordered tasks of the current job: appended by the front end, read by the job's worker.
class CTrackTaskList {
 public:
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_tasks.clear();
    m_disc.reset();
  }
  void Add(const CTrackTask& task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(task);
  }
  int Count() const {
    std::lock_guard lock(m_mutex);
    return int(m_tasks.size());
  }
  // The album record the tasks of a disc rip were made from (none for other jobs): the job checks
  // and logs the rip against its table of contents.
  void SetDisc(std::shared_ptr<const CDInfo> disc) {
    std::lock_guard lock(m_mutex);
    m_disc = std::move(disc);
  }
  std::shared_ptr<const CDInfo> Disc() const {
    std::lock_guard lock(m_mutex);
    return m_disc;
  }
  // A copy: the job works on its own copy of a task.
  CTrackTask Get(int index) const {
    std::lock_guard lock(m_mutex);
    return m_tasks.at(size_t(index));
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<CTrackTask> m_tasks;
  std::shared_ptr<const CDInfo> m_disc;
};

// The process-wide task list.
CTrackTaskList& TrackTaskList();
