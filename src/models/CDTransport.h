// The main view's CD transport: the play queue, next and previous, pause, fast forward and rewind,
// the end of a track, and the status texts. The view (or plym-cli play) calls Poll every 500 ms
// while it plays; the player underneath does the playing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CCDPlay;
class CDInfo;

class CCDTransport {
 public:
  CCDTransport(CCDPlay& player, const CDInfo& disc);

  // The disc's audio tracks in order (data tracks cannot be played).
  std::vector<int> AudioTracks() const;
  // Plays `queue` (track numbers) from index `start` on. False with Error() when the first track
  // cannot start (no sound server, no disc).
  bool Play(const std::vector<int>& queue, size_t start);
  void Stop();
  void TogglePause();
  bool IsActive() const { return m_bActive; }
  bool IsPaused() const;
  // Next is possible while a queued track follows the current one.
  bool CanNext() const { return m_bActive && m_position < m_queue.size(); }
  bool Next();
  // The track before the current one; on the first track, that track again from its start.
  bool Previous();

  enum class PollResult {
    Idle,       // nothing plays
    Playing,    // the current track plays on
    NextTrack,  // the current track ended and the next one started
    Finished,   // the last queued track ended
    Failed,     // the next track could not start (Error() says why)
  };
  PollResult Poll();

  int CurrentTrack() const { return m_nTrack; }
  // String 3141, "Playing track %d (%02d:%02d:%02d)\n", with the position in the current track.
  std::string StatusText();
  const std::string& Error() const { return m_strError; }

  // Fast forward and rewind while the button is held: SeekBegin on the press, SeekStep for every
  // repeat (count +1, +2, ... forward; -1, -2, ... backward), SeekEnd on the release.
  void SeekBegin();
  void SeekStep(int count);
  bool SeekEnd();
  bool IsSeeking() const { return m_bSeeking; }
  // String 3062, "Seeking track %d (%02d:%02d:%02d)\n", with the seek position.
  std::string SeekText() const;
  // The wait before repeat `step` of a held button: 200 ms for the first ten, then 100, 50, 25.
  static int SeekRepeatDelayMs(int step);

 private:
  bool PlayTrack(int track);

  CCDPlay& m_player;
  const CDInfo& m_disc;
  std::vector<int> m_queue;
  size_t m_position = 0;  // index of the next queued track to play
  int m_nTrack = 0;
  bool m_bActive = false;
  bool m_bSeeking = false;
  int32_t m_seekSector = 0;
  std::string m_strError;
};
