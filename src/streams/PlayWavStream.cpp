/*
 * Plays 16-bit PCM through the sound server. OpenStream connects m_pulse, creates a playback
 * stream whose target length is eight buffers, and waits for it to become ready. Write gathers
 * bytes into m_fill, and SendBuffer hands each full buffer to the server once there is room. The
 * stream callbacks only Signal, which makes every WaitFor re-check its condition. The flags
 * m_bAborted, m_bPaused and m_bFailed steer those waits and change only under the main loop lock.
 * CloseStream sends the last partial buffer and drains before disconnecting.
 */
#include "streams/PlayWavStream.h"

#include <algorithm>
#include <cstring>

#include "core/Trace.h"

using plym::PulseLock;

namespace {

// A queue that does not move for this long while not paused means the server stopped playing.
constexpr int kStallTimeoutMs = 5000;

std::string StreamTitle(const PlymSoundServer& pa, const std::string& name) {
  // npos + 1 wraps to 0, so a name with no slash is kept whole, and "/music/a.wav" gives "a.wav".
  // A trailing slash leaves an empty title, which takes the fallback.
  std::string title = name.substr(name.find_last_of('/') + 1);
  return !title.empty() && pa.pa_utf8_valid(title.c_str()) ? title : "Playback";
}

}  // namespace

CPlayWavStream::CPlayWavStream() {
  m_nSampleRate = 44100;
  m_nChannels = 2;
  m_dwBufferSize = kBufferBytes;
}

CPlayWavStream::~CPlayWavStream() {
  if (m_stream) {
    Flush();
    CloseStream();
  }
}

bool CPlayWavStream::OpenStream(const std::string& name) {
  PLYM_TRACE_ENTRY(TraceModule::PlayWavStream, "CPlayWavStream::OpenStream(%d Hz, %d channels)\n", m_nSampleRate,
                   m_nChannels);
  m_strFileName = name;
  // Each open starts with an empty fill buffer and cleared flags, so a stream reopened after Flush
  // or a failure can be written again.
  m_fill.assign(kBufferBytes, 0);
  m_fillBytes = 0;
  m_bAborted = m_bPaused = m_bFailed = false;
  m_lastTimeMs = 0;
  if (m_nSampleRate <= 0 || m_nChannels < 1 || m_nChannels > 2) {
    m_pulse.Fail("unsupported sound format");
    return false;
  }
  if (!m_pulse.Connect("Plym Audio CD Ripper")) return false;

  PulseLock lock(m_pulse);
  // Signed 16-bit little-endian matches the bytes Write expects; the channel count was limited to
  // 1 or 2 above.
  const pa_sample_spec format{PA_SAMPLE_S16LE, uint32_t(m_nSampleRate), uint8_t(m_nChannels)};
  m_stream = Pa().pa_stream_new(m_pulse.Context(), StreamTitle(Pa(), name).c_str(), &format, nullptr);
  if (!m_stream) return m_pulse.Fail("the sound server refused the playback stream");
  // Runs on the main loop's thread; it only wakes waiters, which test their own conditions.
  auto wake = [](pa_stream*, void* self) { static_cast<CPlayWavStream*>(self)->m_pulse.Signal(); };
  Pa().pa_stream_set_state_callback(m_stream, wake, this);
  Pa().pa_stream_set_write_callback(
      m_stream, [](pa_stream*, size_t, void* self) { static_cast<CPlayWavStream*>(self)->m_pulse.Signal(); },
      this);
  pa_buffer_attr attr{};
  attr.maxlength = uint32_t(-1);
  // Target length is 8 × 16384 = 131072 bytes, and room is requested one buffer at a time. -1
  // leaves maxlength, prebuf and fragsize to the server.
  attr.tlength = kBufferCount * kBufferBytes;
  attr.prebuf = uint32_t(-1);
  attr.minreq = kBufferBytes;
  attr.fragsize = uint32_t(-1);
  const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  // The wait ends as soon as the stream leaves CREATING. Only READY counts as success; FAILED or
  // TERMINATED falls through to the cleanup.
  if (Pa().pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
      !m_pulse.WaitFor([&] { return Pa().pa_stream_get_state(m_stream) != PA_STREAM_CREATING; },
                       plym::kSoundServerTimeoutMs) ||
      Pa().pa_stream_get_state(m_stream) != PA_STREAM_READY) {
    m_pulse.Fail("the sound server could not open the output device");
    Pa().pa_stream_disconnect(m_stream);
    Pa().pa_stream_unref(m_stream);
    m_stream = nullptr;
    return false;
  }
  return true;
}

long CPlayWavStream::Write(const uint8_t* buffer, uint32_t bytes) {
  PulseLock lock(m_pulse);
  if (!m_stream || m_bAborted || m_bFailed) return -1;
  uint32_t done = 0;
  while (done < bytes) {
    // Copies as much as fits in the fill buffer. With m_fillBytes at 10000 and 10000 bytes
    // written, 6384 are copied and the full buffer is sent; the remaining 3616 then go into the
    // emptied buffer.
    const uint32_t n = std::min(bytes - done, kBufferBytes - m_fillBytes);
    std::memcpy(m_fill.data() + m_fillBytes, buffer + done, n);
    m_fillBytes += n;
    done += n;
    if (m_fillBytes == kBufferBytes && !SendBuffer(true)) return -1;
  }
  return long(bytes);
}

// With the lock held: hands the filled buffer to the server, first waiting for room when `wait`.
bool CPlayWavStream::SendBuffer(bool wait) {
  auto usable = [&] { return PA_STREAM_IS_GOOD(Pa().pa_stream_get_state(m_stream)); };
  auto room = [&] {
    const size_t writable = Pa().pa_stream_writable_size(m_stream);
    return writable != size_t(-1) && writable >= m_fillBytes;
  };
  // Each wait lasts up to kStallTimeoutMs. A time-out while paused just waits again, since a
  // corked stream frees no room; a time-out while playing marks the stream failed.
  while (wait) {
    if (m_pulse.WaitFor([&] { return m_bAborted || !usable() || room(); }, kStallTimeoutMs)) break;
    if (!m_bPaused) {
      m_bFailed = true;
      m_pulse.Fail("the sound server stopped playing");
      return false;
    }
  }
  // Flush, called from another thread, sets m_bAborted and Signals; that ends the wait here
  // without sending.
  if (m_bAborted) return false;
  if (!usable()) {
    m_bFailed = true;
    return m_pulse.Fail("the sound server closed the playback stream");
  }
  if (Pa().pa_stream_write(m_stream, m_fill.data(), m_fillBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
    m_bFailed = true;
    return m_pulse.Fail("the sound server did not take the audio");
  }
  // The fill buffer counts as empty only once the server has taken it.
  m_fillBytes = 0;
  return true;
}

void CPlayWavStream::Flush() {
  PulseLock lock(m_pulse);
  // Set before the Signal below, so a SendBuffer waiting in another thread sees the abort when it
  // wakes. Zeroing m_fillBytes drops the partial buffer too. The server's flush is not waited for.
  m_bAborted = true;
  m_fillBytes = 0;
  if (m_stream && PA_STREAM_IS_GOOD(Pa().pa_stream_get_state(m_stream))) {
    if (pa_operation* op = Pa().pa_stream_flush(m_stream, nullptr, nullptr)) Pa().pa_operation_unref(op);
  }
  m_pulse.Signal();
}

void CPlayWavStream::Pause() {
  PulseLock lock(m_pulse);
  if (!m_stream || m_bPaused) return;
  m_bPaused = true;
  if (pa_operation* op = Pa().pa_stream_cork(m_stream, 1, nullptr, nullptr)) Pa().pa_operation_unref(op);
}

void CPlayWavStream::Resume() {
  PulseLock lock(m_pulse);
  if (!m_stream || !m_bPaused) return;
  m_bPaused = false;
  if (pa_operation* op = Pa().pa_stream_cork(m_stream, 0, nullptr, nullptr)) Pa().pa_operation_unref(op);
  m_pulse.Signal();
}

int64_t CPlayWavStream::GetCurrentTime() {
  PulseLock lock(m_pulse);
  pa_usec_t usec = 0;
  // No timing information yet (or none any more): the last known position stands.
  if (m_stream && Pa().pa_stream_get_time(m_stream, &usec) == 0) m_lastTimeMs = int64_t(usec / 1000);
  return m_lastTimeMs;
}

bool CPlayWavStream::CloseStream() {
  PLYM_TRACE_ENTRY(TraceModule::PlayWavStream, "CPlayWavStream::CloseStream()\n");
  // Nothing to close when OpenStream never reached the server.
  if (!m_pulse.IsConnected()) return true;
  {
    PulseLock lock(m_pulse);
    if (m_stream) {
      // A stream closed while paused has nothing more to play.
      if (m_bPaused && !m_bAborted) Flush();
      if (!m_bAborted && !m_bFailed && m_fillBytes > 0) SendBuffer(true);
      if (!m_bAborted && !m_bFailed && PA_STREAM_IS_GOOD(Pa().pa_stream_get_state(m_stream))) {
        // Plays out what is queued: at most eight buffers plus the device's own latency.
        const int64_t queuedMs = int64_t(kBufferCount) * kBufferBytes * 1000 / std::max(1u, BytesPerSecond());
        m_pulse.WaitOperation(Pa().pa_stream_drain(m_stream, [](pa_stream*, int, void* self) {
          static_cast<CPlayWavStream*>(self)->m_pulse.Signal();
        }, this), int(queuedMs) + kStallTimeoutMs);
      }
      // The final position is read before the stream goes, so GetCurrentTime keeps answering it
      // after the close.
      pa_usec_t usec = 0;
      if (Pa().pa_stream_get_time(m_stream, &usec) == 0) m_lastTimeMs = int64_t(usec / 1000);
      // The callbacks are cleared first, so the stream's state changes while it is disconnected do
      // not call into this object.
      Pa().pa_stream_set_state_callback(m_stream, nullptr, nullptr);
      Pa().pa_stream_set_write_callback(m_stream, nullptr, nullptr);
      Pa().pa_stream_disconnect(m_stream);
      Pa().pa_stream_unref(m_stream);
      m_stream = nullptr;
    }
  }
  // Only the context goes here; the main loop stays for the object's lifetime, as
  // CPulseConnection::Disconnect keeps it.
  m_pulse.Disconnect();
  return true;
}
