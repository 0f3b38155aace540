/*
 * Plays one sound file. Play opens a reader, moves it to the start position, opens an output with
 * the file's rate and channels, and starts a worker that copies audio until the end, a stop, or a
 * write error. Seek restarts the whole play at the new position and keeps the paused state. The
 * position is the start offset plus the output's own time.
 */
#include "streams/FilePlayer.h"

#include <vector>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Sync.h"

CFilePlayer::~CFilePlayer() { Stop(); }

std::string CFilePlayer::Error() const {
  std::lock_guard lock(m_errorMutex);
  return m_strError;
}

void CFilePlayer::SetError(const std::string& error) {
  std::lock_guard lock(m_errorMutex);
  m_strError = error;
}

bool CFilePlayer::Play(const std::string& file, int64_t startMs) {
  Stop();
  SetError("");
  // All per-play state is reset, so each query reflects only this Play.
  m_bFailed = false;
  m_bNoOutput = false;
  m_file = file;
  m_out.reset();
  m_reader = CreateSndStream(file);
  if (!m_reader || !m_reader->OpenStream(file)) {
    m_reader.reset();
    SetError(FormatString(3137, file.c_str()));
    return false;
  }
  // Only mono and stereo files with a positive sample rate are played.
  if (m_reader->m_nChannels < 1 || m_reader->m_nChannels > 2 || m_reader->m_nSampleRate <= 0) {
    m_reader->CloseStream();
    m_reader.reset();
    SetError(file + ": only mono and stereo files can be played");
    return false;
  }
  m_durationMs = m_reader->GetTotalTime();
  m_startMs = std::max<int64_t>(0, startMs);
  // The reader's own seek is tried first. When it returns a negative value, audio is read and
  // dropped up to the position instead.
  if (m_startMs > 0 && m_reader->Seek(long(m_startMs), ISndStream::kSeekMilliseconds) < 0 && !SkipTo(m_startMs)) {
    m_reader->CloseStream();
    m_reader.reset();
    SetError(file + ": cannot move to that position");
    return false;
  }
  m_out = std::make_unique<CPlayWavStream>();
  m_out->m_nSampleRate = m_reader->m_nSampleRate;
  m_out->m_nChannels = m_reader->m_nChannels;
  if (!m_out->OpenStream(file)) {
    SetError(m_out->LastError());
    // This marks that the output, not the file, failed, so the caller can tell no other file would
    // play either.
    m_bNoOutput = true;
    m_reader->CloseStream();
    m_reader.reset();
    return false;
  }
  m_bStop = false;
  m_bPaused = false;
  m_bPlaying = true;
  m_thread = std::thread([this] { Worker(); });
  return true;
}

bool CFilePlayer::SkipTo(int64_t ms) {
  const int64_t frameBytes = int64_t(m_reader->m_nChannels) * 2;
  // The rate is applied before division: 1500 ms of 44100 Hz stereo gives 66150 frames of 4 bytes,
  // which is 264600 bytes.
  int64_t left = ms * m_reader->m_nSampleRate / 1000 * frameBytes;
  std::vector<uint8_t> scratch(std::max<uint32_t>(m_reader->m_dwBufferSize, 4096));
  while (left > 0) {
    const long n = m_reader->Read(scratch.data(), uint32_t(std::min<int64_t>(left, int64_t(scratch.size()))));
    if (n <= 0) return false;
    left -= n;
  }
  return true;
}

void CFilePlayer::Stop() {
  m_bStop = true;
  // The flush runs only while a worker exists, because only its write can be waiting.
  if (m_out && m_thread.joinable()) m_out->Flush();  // releases a write that waits in a paused output
  if (m_thread.joinable()) m_thread.join();
  m_bPaused = false;
}

void CFilePlayer::Pause(bool pause) {
  // Pause requests are ignored when nothing is playing.
  if (!m_out || !m_bPlaying) return;
  m_bPaused = pause;
  if (pause) m_out->Pause();
  else m_out->Resume();
}

bool CFilePlayer::Seek(int64_t ms) {
  if (m_file.empty()) return false;
  // The paused state is read before Play, because Play's Stop clears it.
  const bool paused = m_bPaused;
  if (!Play(m_file, ms)) return false;
  if (paused) Pause(true);
  return true;
}

int64_t CFilePlayer::PositionMs() const { return m_startMs + (m_out ? m_out->GetCurrentTime() : 0); }

void CFilePlayer::Worker() {
  plym::SetCurrentThreadPriority(Config().ThreadPriority);
  std::vector<uint8_t> buffer(std::max<uint32_t>(m_reader->m_dwBufferSize, 4096));
  const uint32_t frameBytes = uint32_t(m_reader->m_nChannels) * 2;
  // Requests are rounded down to whole frames: a 12000-byte buffer with 4-byte stereo frames asks
  // for 12000 bytes, and one of 4099 bytes asks for 4096.
  const uint32_t request = uint32_t(buffer.size()) / frameBytes * frameBytes;
  while (!m_bStop) {
    const long n = m_reader->Read(buffer.data(), request);
    if (n <= 0) break;
    if (m_out->Write(buffer.data(), uint32_t(n)) <= 0) {
      if (!m_bStop) {
        SetError(m_out->LastError());
        m_bFailed = true;
      }
      break;
    }
  }
  // After a stop, the flush drops queued audio so CloseStream returns without playing it out.
  if (m_bStop) m_out->Flush();
  m_out->CloseStream();  // plays out the rest unless stopped
  m_reader->CloseStream();
  m_bPlaying = false;
}
