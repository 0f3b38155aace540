/*
 * Keeps a playlist of file paths and the index of the current entry over a CFilePlayer, which does
 * the actual playback. m_bActive records whether the model counts an entry as started. Poll is
 * what notices that an entry has ended and moves on through StartFrom. StartFrom skips entries
 * that fail to start, unless the player reports its output unavailable. m_strError holds the text
 * of the last failure, and position and duration are asked of the player only once some entry has
 * been chosen.
 */
#include "models/PlayerModel.h"

#include <cstdio>

#include "core/Config.h"
#include "core/Language.h"
#include "streams/FilePlayer.h"

namespace {

// Truncates to whole seconds and does not wrap minutes at 60: 3725000 ms gives 3725 s, then
// "62:05".
std::string Clock(int64_t ms) {
  const int64_t s = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return text;
}

}  // namespace

CPlayerModel::CPlayerModel(CFilePlayer& player) : m_player(player) {}

std::string CPlayerModel::WindowTitle() { return GetString(3130) + ProgramVersion(); }

// The returned index is the old size: with two entries already there, adding three returns 2.
size_t CPlayerModel::Add(const std::vector<std::string>& files) {
  const size_t first = m_files.size();
  m_files.insert(m_files.end(), files.begin(), files.end());
  return first;
}

// Keeps m_current on the same file: removing an earlier entry shifts it down by one, removing the
// current one stops play and clears it, and an index past the end is ignored.
void CPlayerModel::Remove(size_t index) {
  if (index >= m_files.size()) return;
  if (int(index) == m_current) {
    Stop();
    m_current = -1;
  } else if (int(index) < m_current) {
    --m_current;
  }
  m_files.erase(m_files.begin() + long(index));
}

void CPlayerModel::Clear() {
  Stop();
  m_files.clear();
  m_current = -1;
}

// Stops before the range check, so even an invalid index leaves nothing playing; m_current changes
// only for a valid index.
bool CPlayerModel::PlayIndex(size_t index) {
  m_player.Stop();
  m_bActive = false;
  if (index >= m_files.size()) return false;
  m_current = int(index);
  m_strError.clear();
  m_bActive = m_player.Play(m_files[index]);
  if (!m_bActive) m_strError = m_player.Error();
  return m_bActive;
}

// `skipped` holds the error of the last entry that failed; on a successful start it replaces the
// error, so it is empty when the first entry tried plays. When nothing starts, m_strError keeps
// the last failure from PlayIndex.
bool CPlayerModel::StartFrom(size_t index) {
  std::string skipped;
  for (; index < m_files.size(); ++index) {
    if (PlayIndex(index)) {
      m_strError = skipped;  // the user hears of the entries passed over
      return true;
    }
    if (m_player.OutputUnavailable()) return false;  // the next file would not fare better
    skipped = m_strError;
  }
  return false;
}

void CPlayerModel::Stop() {
  m_player.Stop();
  m_bActive = false;
}

void CPlayerModel::TogglePause() {
  if (m_bActive) m_player.Pause(!m_player.IsPaused());
}

bool CPlayerModel::IsPlaying() const { return m_bActive; }
bool CPlayerModel::IsPaused() const { return m_bActive && m_player.IsPaused(); }

// At the last entry nothing is touched and false is returned; with m_current at -1 this starts
// from entry 0.
bool CPlayerModel::Next() {
  if (m_current + 1 >= int(m_files.size())) return false;
  return StartFrom(size_t(m_current + 1));
}

bool CPlayerModel::Previous() {
  if (m_current < 0) return false;
  if (m_bActive && m_player.PositionMs() > 3000) return SeekMs(0);
  // From entry 0 the same entry is played again.
  return PlayIndex(size_t(m_current > 0 ? m_current - 1 : 0));
}

// A failed seek ends the play: the model turns inactive and Error() holds the player's reason.
bool CPlayerModel::SeekMs(int64_t ms) {
  if (!m_bActive) return false;
  if (m_player.Seek(ms)) return true;
  m_strError = m_player.Error();
  m_bActive = false;
  return false;
}

CPlayerModel::PollResult CPlayerModel::Poll() {
  if (!m_bActive) return PollResult::Idle;
  // Order matters: only a player that is no longer playing is asked whether it failed; having
  // stopped without failure means the entry ended normally.
  if (m_player.IsPlaying()) return PollResult::Playing;
  if (m_player.Failed()) {
    m_strError = m_player.Error();
    m_bActive = false;
    return PollResult::Failed;
  }
  if (m_current + 1 >= int(m_files.size())) {
    m_bActive = false;
    return PollResult::Finished;
  }
  if (StartFrom(size_t(m_current + 1))) return PollResult::NextFile;
  return PollResult::Failed;
}

// Before any entry has been chosen this gives 0 rather than asking the player.
int64_t CPlayerModel::PositionMs() const { return m_current >= 0 ? m_player.PositionMs() : 0; }
int64_t CPlayerModel::DurationMs() const { return m_current >= 0 ? m_player.DurationMs() : 0; }

std::string CPlayerModel::TimeText() const {
  std::string text = Clock(PositionMs());
  if (DurationMs() > 0) text += " / " + Clock(DurationMs());
  return text;
}
