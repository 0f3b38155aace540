// CD playback for the main view: analog (the drive plays the audio itself) or digital (the sectors
// are read and sent to the sound card). The setting CDPlayDigital chooses at every Play; an image
// drive has no player of its own and always plays digitally.
#pragma once
#include <cstdint>
#include <string>

#include "streams/CDPlayDigital.h"

class CCDPlay {
 public:
  explicit CCDPlay(CDreloLibrary& library);

  // Plays sectors first..last of the disc; false with LastError() when it cannot start.
  bool Play(int32_t first, int32_t last);
  void Stop();
  bool IsPlaying();
  // Seconds played in the current range, counted from its first sector (seeks included).
  int GetCurrentTimeInSecs();
  // 1 pauses, 0 resumes.
  void Pause(bool pause);
  // Continues at the range's first sector + offset.
  bool SeekToSector(int32_t offset);

  bool IsPaused() const { return m_bPaused; }
  bool IsDigital() const { return m_bDigital; }
  int32_t RangeStart() const { return m_dwStart; }
  int32_t RangeLength() const { return m_dwEnd - m_dwStart + 1; }
  // Why Play or SeekToSector failed, or why a digital play ended early.
  std::string LastError() const;
  // True when the current (or last) play ended early for an error, not at its end or on Stop.
  bool PlayFailed() const { return m_bDigital && m_digital.Result() != 0; }

 private:
  bool StartAt(int32_t first);

  CDreloLibrary& m_lib;
  bool m_bDigital = false;
  bool m_bPaused = false;
  int32_t m_dwStart = 0, m_dwEnd = 0;
  int32_t m_dwSeekOffset = 0;
  std::string m_strError;
  CCDPlayDigital m_digital;
};
