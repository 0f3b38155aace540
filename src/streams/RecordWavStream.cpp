/*
 * Captures 16-bit little-endian PCM from a sound-server source into a byte ring and hands it out
 * in reads of whole frames. OpenStream checks the format, turns a device index into a source name,
 * connects, and creates a corked record stream. Start uncorks that stream. The server's read
 * callback runs TakeCaptured, which moves the delivered fragments into the ring through Store and
 * signals. Read and Flush, under PulseLock, wait in WaitForBytes until enough bytes are buffered,
 * then CopyOut advances m_readPos and shrinks m_filled. CloseStream sets m_bClosing so that a
 * pending wait ends as a 0-byte read.
 */
#include "streams/RecordWavStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Trace.h"

using plym::PulseLock;

namespace {

// A source that delivers nothing for this long has stopped (a running source delivers every few ms).
constexpr int kStallTimeoutMs = 5000;

}  // namespace

// The defaults are CD audio, stereo at 44100 Hz, and the buffer size is one ring slot of 16384
// bytes.
RecordWavStream::RecordWavStream() {
  m_nChannels = 2;
  m_nSampleRate = 44100;
  m_dwBufferSize = kBufferBytes;
}

RecordWavStream::~RecordWavStream() { CloseStream(); }

bool RecordWavStream::OpenStream(const std::string& name) {
  PLYM_TRACE_ENTRY(TraceModule::RecordWavStream, "RecordWavStream::OpenStream(%d Hz, %d channels, device %d)\n",
                   m_nSampleRate, m_nChannels, m_nDevice);
  m_strFileName = name;
  // Everything per-stream is reset first, so a reopened object carries no closing flag, failure,
  // overrun count or levels over from an earlier run.
  m_bClosing = m_bFailed = false;
  m_readPos = m_filled = 0;
  m_overrunBytes = 0;
  m_levels = {0, 0};
  // Only mono or stereo at a positive rate is accepted, because Read keeps its levels in a
  // two-entry array indexed by channel.
  if (m_nSampleRate <= 0 || m_nChannels < 1 || m_nChannels > 2) {
    m_pulse.Fail("unsupported sound format");
    return false;
  }
  std::string device = m_strDeviceName;
  // A server name set with SetDeviceName wins. Index 0 with no name leaves the device empty, which
  // connects to the server's default source (nullptr below). With three listed devices, index 2
  // picks devices[2] and index 3 fails.
  if (device.empty() && m_nDevice > 0) {
    std::vector<plym::SoundDevice> devices;
    std::string error;
    if (!plym::ListRecordingDevices(devices, error)) {
      m_pulse.Fail(error);
      return false;
    }
    if (m_nDevice >= int(devices.size())) {
      m_pulse.Fail("the recording device " + std::to_string(m_nDevice) + " does not exist");
      return false;
    }
    device = devices[size_t(m_nDevice)].name;
  }
  if (!m_pulse.Connect("Plym Audio CD Ripper")) return false;
  // The ring is 32 × 16384 = 524288 bytes. At 44100 Hz stereo (176400 bytes/s) that is about 2.97
  // s of audio.
  m_ring.assign(size_t(kBufferCount) * kBufferBytes, 0);

  PulseLock lock(m_pulse);
  const pa_sample_spec format{PA_SAMPLE_S16LE, uint32_t(m_nSampleRate), uint8_t(m_nChannels)};
  m_stream = Pa().pa_stream_new(m_pulse.Context(), "Recording", &format, nullptr);
  if (!m_stream) return m_pulse.Fail("the sound server refused the recording stream");
  // The state callback only wakes waiters; the WaitFor below re-reads the state itself.
  Pa().pa_stream_set_state_callback(
      m_stream, [](pa_stream*, void* self) { static_cast<RecordWavStream*>(self)->m_pulse.Signal(); }, this);
  Pa().pa_stream_set_read_callback(
      m_stream, [](pa_stream*, size_t, void* self) { static_cast<RecordWavStream*>(self)->TakeCaptured(); }, this);
  // The value -1 leaves the playback-only fields to the server. fragsize with ADJUST_LATENCY asks
  // for fragments of about one ring slot. START_CORKED keeps the ring empty until Start.
  pa_buffer_attr attr{};
  attr.maxlength = uint32_t(-1);
  attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
  attr.fragsize = kBufferBytes;
  const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
  // Opening fails if the connect is refused, if the state is still CREATING at the time-out, or if
  // it settles in any state other than READY.
  if (Pa().pa_stream_connect_record(m_stream, device.empty() ? nullptr : device.c_str(), &attr, flags) < 0 ||
      !m_pulse.WaitFor([&] { return Pa().pa_stream_get_state(m_stream) != PA_STREAM_CREATING; },
                       plym::kSoundServerTimeoutMs) ||
      Pa().pa_stream_get_state(m_stream) != PA_STREAM_READY) {
    m_pulse.Fail("Could not open wave device" + (device.empty() ? std::string() : " " + device));
    // m_stream goes back to null, so Read and Start refuse the object. The server connection stays
    // up until CloseStream.
    Pa().pa_stream_disconnect(m_stream);
    Pa().pa_stream_unref(m_stream);
    m_stream = nullptr;
    return false;
  }
  return true;
}

bool RecordWavStream::Start() {
  PulseLock lock(m_pulse);
  if (!m_stream) return false;
  // Uncorking (0) is confirmed by the server through the callback, which ends WaitOperation.
  return m_pulse.WaitOperation(Pa().pa_stream_cork(m_stream, 0, [](pa_stream*, int, void* self) {
    static_cast<RecordWavStream*>(self)->m_pulse.Signal();
  }, this));
}

void RecordWavStream::TakeCaptured() {
  const void* data = nullptr;
  size_t bytes = 0;
  // Each successful peek is matched by a drop, holes included, and the loop repeats until nothing
  // is readable.
  while (m_stream && Pa().pa_stream_readable_size(m_stream) > 0) {
    // A peek error or an empty fragment ends the loop without a drop.
    if (Pa().pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0) break;
    if (data) {
      Store(static_cast<const uint8_t*>(data), bytes);
    } else {
      // A hole in the capture: silence keeps the recording's timing.
      static const uint8_t silence[4096] = {};
      // A 10000-byte hole is stored as zeros in chunks of 4096, 4096 and 1808 bytes.
      for (size_t done = 0; done < bytes; done += sizeof silence)
        Store(silence, std::min(sizeof silence, bytes - done));
    }
    Pa().pa_stream_drop(m_stream);
  }
  // The signal wakes a reader in WaitForBytes even when nothing was stored, so it can re-check the
  // stream state.
  m_pulse.Signal();
}

void RecordWavStream::Store(const uint8_t* data, size_t bytes) {
  // Unread audio is never overwritten; the excess is discarded and counted. With 520000 bytes
  // filled and 8192 arriving, room is 4288, so 4288 bytes are stored and 3904 are counted as
  // overrun.
  const size_t room = m_ring.size() - m_filled;
  if (bytes > room) {
    m_overrunBytes += bytes - room;
    bytes = room;
  }
  // Writing starts just past the unread bytes. At writePos 524000, 1000 bytes go as 288 to the end
  // of the ring and 712 from 0.
  size_t writePos = (m_readPos + m_filled) % m_ring.size();
  for (size_t done = 0; done < bytes;) {
    const size_t n = std::min(bytes - done, m_ring.size() - writePos);
    std::memcpy(m_ring.data() + writePos, data + done, n);
    done += n;
    writePos = (writePos + n) % m_ring.size();
  }
  m_filled += bytes;
}

bool RecordWavStream::WaitForBytes(uint32_t bytes) {
  auto settled = [&] {
    // The wait also settles when the stream is gone or has left the server's good states, so a
    // dead stream is not mistaken for a slow one.
    return m_bClosing || m_filled >= bytes || !m_stream || !PA_STREAM_IS_GOOD(Pa().pa_stream_get_state(m_stream));
  };
  if (!m_pulse.WaitFor(settled, kStallTimeoutMs)) {
    // The failure is sticky: later Read and Flush calls return at once.
    m_bFailed = true;
    m_pulse.Fail("the recording device stopped delivering audio");
    return false;
  }
  // Closing is checked before the count, so a close during a wait reads as an end rather than an
  // error.
  if (m_bClosing) return false;
  if (m_filled < bytes) {
    m_bFailed = true;
    m_pulse.Fail("the sound server closed the recording stream");
    return false;
  }
  return true;
}

// This relies on m_filled >= bytes, which WaitForBytes ensures. A null out only discards, which is
// how Flush uses it. It wraps the same way Store does.
void RecordWavStream::CopyOut(uint8_t* out, uint32_t bytes) {
  for (uint32_t done = 0; done < bytes;) {
    const size_t n = std::min(size_t(bytes - done), m_ring.size() - m_readPos);
    if (out) std::memcpy(out + done, m_ring.data() + m_readPos, n);
    done += uint32_t(n);
    m_readPos = (m_readPos + n) % m_ring.size();
  }
  m_filled -= bytes;
}

long RecordWavStream::Read(uint8_t* buffer, uint32_t bytes) {
  // The request is capped at one buffer, then rounded down to whole frames. With stereo, 4-byte
  // frames turn 1001 into 1000; a 3-byte request becomes 0.
  bytes = std::min(bytes, kBufferBytes);
  bytes -= bytes % uint32_t(2 * std::max(1, m_nChannels));
  PulseLock lock(m_pulse);
  if (!m_stream || m_bFailed) return -1;
  // A request smaller than one frame returns 0 without waiting.
  if (bytes == 0) return 0;
  if (!WaitForBytes(bytes)) return m_bClosing ? 0 : -1;
  CopyOut(buffer, bytes);

  // The samples are interleaved, so in stereo even indices feed channel 0 and odd ones channel 1.
  // std::abs(-32768) gives 32768.
  const auto* samples = reinterpret_cast<const int16_t*>(buffer);
  std::array<int, 2> levels{0, 0};
  const int channels = std::max(1, m_nChannels);
  for (uint32_t i = 0; i < bytes / 2; ++i) {
    int& level = levels[size_t(i % uint32_t(channels))];
    level = std::max(level, std::abs(int(samples[i])));
  }
  if (channels == 1) levels[1] = levels[0];
  m_levels = levels;
  // m_nPeak keeps the largest level seen across reads; this code only raises it.
  m_nPeak = std::max(m_nPeak, std::max(levels[0], levels[1]));
  return long(bytes);
}

void RecordWavStream::Flush() {
  PulseLock lock(m_pulse);
  if (!m_stream || m_bFailed) return;
  // This is 16384 bytes for mono and stereo alike. Dropping one buffer per call keeps the ring
  // draining while a recording is paused.
  const uint32_t bytes = kBufferBytes - kBufferBytes % uint32_t(2 * std::max(1, m_nChannels));
  if (WaitForBytes(bytes)) CopyOut(nullptr, bytes);
  m_levels = {0, 0};
}

bool RecordWavStream::CloseStream() {
  // When no connection is up it returns at once, so the destructor's call after an explicit close
  // does nothing more.
  if (!m_pulse.IsConnected()) return true;
  {
    PulseLock lock(m_pulse);
    m_bClosing = true;
    if (m_stream) {
      // The callbacks are detached before the disconnect so the server cannot call into this
      // object afterwards.
      Pa().pa_stream_set_state_callback(m_stream, nullptr, nullptr);
      Pa().pa_stream_set_read_callback(m_stream, nullptr, nullptr);
      Pa().pa_stream_disconnect(m_stream);
      Pa().pa_stream_unref(m_stream);
      m_stream = nullptr;
    }
    // This wakes a Read blocked in WaitForBytes; it sees m_bClosing and returns 0.
    m_pulse.Signal();
  }
  // The connection is taken down only after the lock scope has ended.
  m_pulse.Disconnect();
  if (m_overrunBytes)
    PLYM_TRACE0(TraceModule::RecordWavStream, "RecordWavStream: %llu bytes lost to a full ring\n",
                static_cast<unsigned long long>(m_overrunBytes));
  return true;
}
