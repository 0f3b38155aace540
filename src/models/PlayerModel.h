// The media-file player's playlist and transport, over CFilePlayer. The player window and
// plym-cli play-file call Poll a few times a second; a file that ends moves on to the next one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CFilePlayer;

class CPlayerModel {
 public:
  explicit CPlayerModel(CFilePlayer& player);

  // String 3130 followed by the program's version: the player window's title, by which a second
  // start of the player finds the running one.
  static std::string WindowTitle();

  // Appends files to the playlist; returns the index of the first one added.
  size_t Add(const std::vector<std::string>& files);
  void Remove(size_t index);
  void Clear();
  const std::vector<std::string>& Playlist() const { return m_files; }
  // The entry that plays (or played last); -1 before the first play.
  int Current() const { return m_current; }

  // Plays entry `index`; false with Error() when it cannot start.
  bool PlayIndex(size_t index);
  void Stop();
  void TogglePause();
  bool IsPlaying() const;
  bool IsPaused() const;
  bool Next();
  // Back to the start of the entry when more than three seconds have played, else the entry before.
  bool Previous();
  bool SeekMs(int64_t ms);

  enum class PollResult { Idle, Playing, NextFile, Finished, Failed };
  // At the end of an entry the next one starts; entries that cannot be played are skipped (Error()
  // names the last one). Failed: the play ended for an error and nothing further could start.
  PollResult Poll();

  // "mm:ss / mm:ss" of the position and the length (the length only when known).
  std::string TimeText() const;
  int64_t PositionMs() const;
  int64_t DurationMs() const;
  const std::string& Error() const { return m_strError; }

 private:
  // Plays from `index` on, skipping entries that cannot start.
  bool StartFrom(size_t index);

  CFilePlayer& m_player;
  std::vector<std::string> m_files;
  int m_current = -1;
  bool m_bActive = false;
  std::string m_strError;
};
