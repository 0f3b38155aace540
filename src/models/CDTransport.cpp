/*
 * Plays a queue of track numbers from a CDInfo through a CCDPlay. Play copies the queue and starts
 * its first entry. m_position always points one past the entry that is playing, and Next, Previous
 * and Poll move it on. Poll, called repeatedly, starts the following queued track once the player
 * has stopped by itself. Seeking pauses the player and moves a sector position held here, then
 * seeks once when SeekEnd is called.
 */
#include "models/CDTransport.h"

#include <algorithm>

#include "core/Language.h"
#include "disc/CDInfo.h"
#include "streams/CDPlay.h"

namespace {

std::string TimeText(int textId, int track, int seconds) {
  // Splits seconds into hours, minutes and seconds, with the hours taken modulo 60. For example,
  // 3725 seconds gives 1, 2, 5.
  return FormatString(textId, track, (seconds / 3600) % 60, (seconds / 60) % 60, seconds % 60);
}

}  // namespace

CCDTransport::CCDTransport(CCDPlay& player, const CDInfo& disc) : m_player(player), m_disc(disc) {}

std::vector<int> CCDTransport::AudioTracks() const {
  std::vector<int> tracks;
  for (int i = 0; i < m_disc.GetNumTracks(); ++i)
    if (m_disc.IsAudioTrack(m_disc.GetTrack(i))) tracks.push_back(m_disc.GetTrack(i));
  return tracks;
}

bool CCDTransport::Play(const std::vector<int>& queue, size_t start) {
  Stop();
  m_queue = queue;
  // Clamping turns a start index past the queue into the "no track" error instead of an
  // out-of-range index.
  m_position = std::min(start, queue.size());
  if (m_position >= m_queue.size()) {
    m_strError = "no track to play";
    return false;
  }
  return PlayTrack(m_queue[m_position++]);
}

bool CCDTransport::PlayTrack(int track) {
  m_strError.clear();
  m_bSeeking = false;
  m_nTrack = track;
  if (!m_disc.IsAudioTrack(track)) {
    m_strError = "track " + std::to_string(track) + " is not an audio track";
    m_bActive = false;
    return false;
  }
  // Plays the sector range from the track's start sector to its save end sector.
  m_bActive = m_player.Play(m_disc.GetStartSector(track), m_disc.GetSaveEndSector(track));
  if (!m_bActive) m_strError = m_player.LastError();
  return m_bActive;
}

void CCDTransport::Stop() {
  if (m_bActive) m_player.Stop();
  m_bActive = false;
  m_bSeeking = false;
}

bool CCDTransport::IsPaused() const { return m_bActive && m_player.IsPaused(); }

void CCDTransport::TogglePause() {
  if (m_bActive) m_player.Pause(!m_player.IsPaused());
}

bool CCDTransport::Next() {
  if (!CanNext()) return false;
  m_player.Stop();
  return PlayTrack(m_queue[m_position++]);
}

bool CCDTransport::Previous() {
  if (!m_bActive) return false;
  m_player.Stop();
  // The current track is queue[position - 1]; the one before it, unless it is the first.
  if (m_position >= 2) --m_position;
  // With position 1 (the first track playing), position stays at 1 and queue[0] starts again. With
  // position 3 it drops to 2 and queue[1] plays.
  return PlayTrack(m_queue[m_position - 1]);
}

CCDTransport::PollResult CCDTransport::Poll() {
  if (!m_bActive) return PollResult::Idle;
  // While seeking, the player is paused and not playing. Reporting Playing keeps Poll from
  // treating the pause as the end of the track.
  if (m_bSeeking || m_player.IsPlaying()) return PollResult::Playing;
  if (m_player.PlayFailed()) {
    m_strError = m_player.LastError();
    Stop();
    return PollResult::Failed;
  }
  if (m_position >= m_queue.size()) {
    Stop();
    return PollResult::Finished;
  }
  return PlayTrack(m_queue[m_position++]) ? PollResult::NextTrack : PollResult::Failed;
}

std::string CCDTransport::StatusText() { return TimeText(3141, m_nTrack, m_player.GetCurrentTimeInSecs()); }

void CCDTransport::SeekBegin() {
  if (!m_bActive) return;
  m_bSeeking = true;
  // CD audio has 75 sectors per second, so 12 seconds gives sector 900.
  m_seekSector = m_player.GetCurrentTimeInSecs() * 75;
  m_player.Pause(true);
}

void CCDTransport::SeekStep(int count) {
  if (!m_bSeeking) return;
  // Each step moves count × 25 sectors, so steps grow as the held button repeats: count 4 moves
  // 100 sectors, 4/3 s. The result is kept within 0..RangeLength.
  m_seekSector = std::clamp(m_seekSector + count * 25, 0, m_player.RangeLength());
}

bool CCDTransport::SeekEnd() {
  if (!m_bSeeking) return false;
  m_bSeeking = false;
  m_player.Pause(false);
  // Past the end: the track is over, and the next poll moves on as at any track's end.
  if (m_seekSector >= m_player.RangeLength()) {
    m_player.Stop();
    return true;
  }
  if (m_player.SeekToSector(m_seekSector)) return true;
  m_strError = m_player.LastError();
  return false;
}

std::string CCDTransport::SeekText() const { return TimeText(3062, m_nTrack, m_seekSector / 75); }

int CCDTransport::SeekRepeatDelayMs(int step) {
  // Steps 0–9 wait 200 ms, steps 10–19 wait 100 ms, steps 20–29 wait 50 ms, and later steps wait
  // 25 ms.
  if (step < 10) return 200;
  if (step < 20) return 100;
  if (step < 30) return 50;
  return 25;
}
