/*
 * Plays a CD range in one of two ways: the drive plays it through the library, or the digital
 * player reads and plays the sectors. Play fixes the mode and the range, and StartAt starts
 * playback the chosen way. SeekToSector restarts at an offset and keeps that offset, so the
 * reported time counts from the range's first sector.
 */
#include "streams/CDPlay.h"

#include "core/Config.h"
#include "core/Trace.h"
#include "disc/DreloLibrary.h"

CCDPlay::CCDPlay(CDreloLibrary& library) : m_lib(library), m_digital(library) {}

bool CCDPlay::Play(int32_t first, int32_t last) {
  PLYM_TRACE_ENTRY(TraceModule::CDPlay, "CCDPlay::Play(%d, %d)\n", first, last);
  Stop();
  // Digital mode is used when the setting asks for it or when the current drive is an image drive.
  m_bDigital = Config().CDPlayDigital != 0 || m_lib.IsImageDrive(m_lib.CurrentDrive());
  m_bPaused = false;
  m_dwStart = first;
  m_dwEnd = last;
  m_dwSeekOffset = 0;
  return StartAt(first);
}

bool CCDPlay::StartAt(int32_t first) {
  m_strError.clear();
  if (m_bDigital) {
    if (m_digital.Play(first, m_dwEnd)) return true;
    m_strError = m_digital.LastError();
    return false;
  }
  if (m_lib.PlaySectors(first, m_dwEnd) == DR_OK) return true;
  // The message tells apart a library that is not loaded from a drive that refused to play.
  m_strError = m_lib.IsLoaded() ? "the drive did not start playing" : "the CD reading library is not loaded";
  return false;
}

std::string CCDPlay::LastError() const {
  // A start failure recorded here comes first. Otherwise, in digital mode, the digital player's
  // own error explains a play that ended early.
  if (!m_strError.empty() || !m_bDigital) return m_strError;
  return m_digital.LastError();
}

void CCDPlay::Stop() {
  if (m_bDigital) {
    m_digital.Stop();
  } else {
    m_lib.PausePlay(false);
    m_lib.StopPlay();
  }
  m_bPaused = false;
}

bool CCDPlay::IsPlaying() {
  if (m_bDigital) return m_digital.IsPlaying();
  const int status = m_lib.PlayStatus();
  return status != DR_PLAY_COMPLETED && status != DR_PLAY_ERROR && status != DR_PLAY_NONE;
}

int CCDPlay::GetCurrentTimeInSecs() {
  int32_t played = 0;
  if (m_bDigital) {
    // Milliseconds are turned into sectors at 75 per second. For example, 2000 ms gives 150
    // sectors; with a seek offset of 750, (150 + 750) / 75 gives 12 seconds.
    played = int32_t(m_digital.GetCurrentTimeMs() * 75 / 1000);
  } else {
    int32_t absolute = 0;
    if (m_lib.PlayPosition(played, absolute) != DR_OK) played = 0;
  }
  return (played + m_dwSeekOffset) / 75;
}

void CCDPlay::Pause(bool pause) {
  m_bPaused = pause;
  if (m_bDigital) m_digital.Pause(pause);
  else m_lib.PausePlay(pause);
}

bool CCDPlay::SeekToSector(int32_t offset) {
  PLYM_TRACE_ENTRY(TraceModule::CDPlay, "CCDPlay::SeekToSector(%d)\n", offset);
  // Offsets run from 0 to the range's last sector minus its first.
  if (offset < 0 || offset > m_dwEnd - m_dwStart) return false;
  // Both ways count the position from the seek point on, so the offset is kept for both.
  m_dwSeekOffset = offset;
  m_bPaused = false;
  if (m_bDigital) m_digital.Stop();
  return StartAt(m_dwStart + offset);
}
