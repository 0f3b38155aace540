// Plays one sound file through its reader (CreateSndStream: WAV, and every format the plug-in and
// WMA readers decode) into the sound card's output, on a worker thread. The media-file player and
// plym-cli play-file use it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "streams/ISndStream.h"
#include "streams/PlayWavStream.h"

class CFilePlayer {
 public:
  CFilePlayer() = default;
  ~CFilePlayer();
  CFilePlayer(const CFilePlayer&) = delete;
  CFilePlayer& operator=(const CFilePlayer&) = delete;

  // Opens the file and the output and starts playing at `startMs`; false with Error() when the file
  // cannot be read or no sound server answers. A running play is stopped first.
  bool Play(const std::string& file, int64_t startMs = 0);
  void Stop();
  void Pause(bool pause);
  bool IsPaused() const { return m_bPaused; }
  // True until the file has played out (or Stop, or an error).
  bool IsPlaying() const { return m_bPlaying; }
  // Continues at `ms` from the file's start (restarts the play there).
  bool Seek(int64_t ms);
  // Milliseconds from the file's start of what is heard now.
  int64_t PositionMs() const;
  // The file's length in milliseconds (0 when the reader cannot tell).
  int64_t DurationMs() const { return m_durationMs; }
  const std::string& File() const { return m_file; }
  // Why Play failed or why the last play ended early; empty otherwise.
  std::string Error() const;
  // True when the last play ended early for an error.
  bool Failed() const { return m_bFailed; }
  // True when the last Play failed because the sound output could not be opened (no other file
  // would play either).
  bool OutputUnavailable() const { return m_bNoOutput; }

 private:
  void Worker();
  void SetError(const std::string& error);
  // Reads and drops audio up to `ms` when the reader cannot seek.
  bool SkipTo(int64_t ms);

  std::unique_ptr<ISndStream> m_reader;
  std::unique_ptr<CPlayWavStream> m_out;  // replaced only while no worker runs
  std::thread m_thread;
  std::atomic<bool> m_bStop{false}, m_bPlaying{false}, m_bPaused{false}, m_bFailed{false};
  bool m_bNoOutput = false;
  std::string m_file;
  int64_t m_startMs = 0;
  int64_t m_durationMs = 0;
  mutable std::mutex m_errorMutex;
  std::string m_strError;
};
