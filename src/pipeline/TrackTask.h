// One unit of work of a ripping or conversion job, and the process-wide list of the current job.
#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "encoders/EncoderTask.h"

constexpr size_t kTocBlockSize = 804;

// The encoder's part of the record (names, numbers, m_strFile, m_strOutputDir, m_strOutFile) comes
// from CEncoderTask, so a job hands its task to the encoder as it is.
struct CTrackTask : CEncoderTask {
  std::string m_strAlbumArtist;  // %A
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
  }
  void Add(const CTrackTask& task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(task);
  }
  int Count() const {
    std::lock_guard lock(m_mutex);
    return int(m_tasks.size());
  }
  // A copy: the job works on its own copy of a task.
  CTrackTask Get(int index) const {
    std::lock_guard lock(m_mutex);
    return m_tasks.at(size_t(index));
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<CTrackTask> m_tasks;
};

// The process-wide task list.
CTrackTaskList& TrackTaskList();
