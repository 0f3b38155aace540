/*
 * Plays a CD range digitally. Play checks the range, opens a 44.1 kHz stereo output, and starts a
 * worker that reads chunks through the library and writes them to the output in whole blocks. Stop
 * raises the stop flags, flushes the output so a waiting write returns, and joins the worker.
 * m_stopFlag is also handed to the library's chunk read so that read can end early. Errors pass
 * through a mutex-guarded string.
 */
#include "streams/CDPlayDigital.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "core/Config.h"
#include "core/Sync.h"
#include "core/Trace.h"
#include "disc/DreloLibrary.h"

CCDPlayDigital::CCDPlayDigital(CDreloLibrary& library) : m_lib(library) {}

CCDPlayDigital::~CCDPlayDigital() { Stop(); }

bool CCDPlayDigital::Play(int32_t first, int32_t last) {
  PLYM_TRACE_ENTRY(TraceModule::CDPlayDigital, "CCDPlayDigital::Play(%d, %d)\n", first, last);
  Stop();
  SetError("");
  m_nResult = 0;
  // An empty range fails at once with result 1, and no worker is started.
  if (last < first) {
    SetError("empty range");
    m_nResult = 1;
    return false;
  }
  m_stream = std::make_unique<CPlayWavStream>();
  // CD audio is 44.1 kHz stereo, so the output is opened with these fixed values.
  m_stream->m_nSampleRate = 44100;
  m_stream->m_nChannels = 2;
  if (!m_stream->OpenStream("")) {
    SetError(m_stream->LastError());
    m_nResult = 1;
    return false;
  }
  m_dwStart = first;
  m_dwEnd = last;
  // Both ends count: first 0 and last 74 give 75 sectors.
  m_expectedBytes = int64_t(last - first + 1) * DR_SECTOR_BYTES;
  m_bytesWritten = 0;
  // The stop word is cleared before the worker starts, or the library would end the first read at
  // once.
  std::atomic_ref<int32_t>(m_stopFlag).store(0);
  m_bStop = false;
  m_bPause = false;
  m_bPlaying = true;
  m_thread = std::thread([this] { RipAndPlay(); });
  return true;
}

void CCDPlayDigital::Stop() {
  m_bPause = false;
  m_bStop = true;
  std::atomic_ref<int32_t>(m_stopFlag).store(1);
  // Releases a write that waits for room in a paused output.
  if (m_stream && m_thread.joinable()) m_stream->Flush();
  if (m_thread.joinable()) m_thread.join();
}

void CCDPlayDigital::Pause(bool pause) { m_bPause = pause; }

int64_t CCDPlayDigital::GetCurrentTimeMs() const { return m_stream ? m_stream->GetCurrentTime() : 0; }

std::string CCDPlayDigital::LastError() const {
  std::lock_guard lock(m_errorMutex);
  return m_strError;
}

void CCDPlayDigital::SetError(const std::string& error) {
  std::lock_guard lock(m_errorMutex);
  m_strError = error;
}

void CCDPlayDigital::RipAndPlay() {
  plym::SetCurrentThreadPriority(Config().ThreadPriority);
  CPlayWavStream& out = *m_stream;
  const uint32_t block = CPlayWavStream::kBufferBytes;
  int result = 0;

  int32_t libraryBytes = 0;
  // BeginRead reports the library's chunk size. A failing status becomes the result; a zero or
  // negative size gives 1.
  if (int32_t status = m_lib.BeginRead(m_dwStart, m_dwEnd, libraryBytes); status != DR_OK || libraryBytes <= 0) {
    SetError("the disc cannot be read");
    result = status != DR_OK ? status : 1;
    // The flush lets CloseStream below end at once instead of playing anything out.
    out.Flush();
  } else {
    // The buffer has room for one chunk after the bytes left over from the last round that did not
    // fill a block.
    std::vector<uint8_t> buffer(size_t(libraryBytes) + block);
    uint32_t held = 0;
    bool outputPaused = false;
    for (;;) {
      int32_t got = 0;
      const int32_t status = m_lib.ReadChunk(buffer.data() + held, got, &m_stopFlag);
      // Reaching the end, or a stop, is checked right after each chunk read.
      if (status == DR_READ_DONE || m_bStop) break;
      // Pause is polled every 10 ms. The output is paused once on entry and resumed once on
      // leaving.
      while (m_bPause && !m_bStop) {
        if (!outputPaused) out.Pause();
        outputPaused = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (outputPaused) out.Resume();
      outputPaused = false;
      // A read error is acted on only after any pause ends.
      if (status == DR_READ_ERROR) {
        PLYM_TRACE0(TraceModule::CDPlayDigital, "RipToEncoder::MIVU_ERROR\n");
        SetError("a read error ended the play");
        result = 1;
        break;
      }
      held += uint32_t(got);
      uint32_t offset = 0;
      // Only whole blocks are written. The remainder is moved to the front of the buffer below, so
      // the next chunk is appended after it.
      while (held - offset >= block && !m_bStop) {
        if (out.Write(buffer.data() + offset, block) <= 0) {
          if (!m_bStop) {
            SetError(out.LastError());
            result = 1;
            // Setting the stop flag ends the read loop on its next round and triggers the flush
            // below.
            m_bStop = true;
          }
          break;
        }
        offset += block;
        m_bytesWritten += block;
      }
      held -= offset;
      std::memmove(buffer.data(), buffer.data() + offset, held);
    }
    // The end of the range rarely fills a whole block; it plays too.
    if (!m_bStop && result == 0 && held > 0 && out.Write(buffer.data(), held) > 0) m_bytesWritten += held;
    // After a stop, the flush drops queued audio so CloseStream does not play it out.
    if (m_bStop) out.Flush();
    m_lib.EndRead();
  }
  out.CloseStream();  // plays out what was written unless flushed
  // The result is stored before the playing flag drops, so a caller that sees the play ended reads
  // its final result.
  m_nResult = result;
  m_bPlaying = false;
  PLYM_TRACE_EXIT(TraceModule::CDPlayDigital, "CCDPlayDigital::RipAndPlay() = %d\n", result);
}
