// A connection to the sound server (PulseAudio, or PipeWire's PulseAudio service) on its own
// threaded main loop. The playback and recording streams each own one; every call into libpulse
// happens with the main loop locked, and every wait has a deadline, so a missing or stalled server
// ends in an error message instead of a hang. The client library comes from SoundServer.so, loaded
// by the first Connect: nothing else in the program needs it.
#pragma once
#include "SoundServer.h"

#include <functional>
#include <string>
#include <vector>

namespace plym {

// How long connecting to the server, creating a stream or a server query may take.
inline constexpr int kSoundServerTimeoutMs = 1000;

// One capture device of the server (a source; monitors of output devices included).
struct SoundDevice {
  std::string name;         // the server's name for it, used to open it
  std::string description;  // what the user sees
  bool monitor = false;     // records what an output device plays
};

class CPulseConnection {
 public:
  CPulseConnection() = default;
  ~CPulseConnection();
  CPulseConnection(const CPulseConnection&) = delete;
  CPulseConnection& operator=(const CPulseConnection&) = delete;

  // Starts the main loop (once) and connects; false with the reason in Error().
  bool Connect(const std::string& clientName);
  // Ends the connection; the main loop (and its lock) lives on until the object goes, so other
  // threads may still lock and find nothing connected.
  void Disconnect();
  bool IsConnected() const { return m_context != nullptr; }
  const std::string& Error() const { return m_error; }

  // The client library's functions; only after a Connect that got as far as loading them (so
  // always while connected, and whenever the main loop exists).
  const PlymSoundServer& Pa() const { return *m_pa; }
  pa_context* Context() const { return m_context; }
  pa_threaded_mainloop* MainLoop() const { return m_loop; }

  // The main loop's lock (recursive; nothing before the first Connect); the scoped form below is
  // the usual way.
  void Lock() {
    if (m_loop) m_pa->pa_threaded_mainloop_lock(m_loop);
  }
  void Unlock() {
    if (m_loop) m_pa->pa_threaded_mainloop_unlock(m_loop);
  }
  // Wakes every Wait (callbacks call this after changing state).
  void Signal() {
    if (m_loop) m_pa->pa_threaded_mainloop_signal(m_loop, 0);
  }
  // With the lock held: waits until `done` holds, or the time-out passes (false; timeoutMs < 0
  // waits without limit). Any Signal re-checks `done`.
  bool WaitFor(const std::function<bool()>& done, int timeoutMs);
  // With the lock held: runs an operation to its end (false on time-out; the operation is
  // cancelled then). The operation's callback must Signal.
  bool WaitOperation(pa_operation* op, int timeoutMs = kSoundServerTimeoutMs);

  // Sets Error() to `what` followed by the server's last error text; returns false.
  bool Fail(const std::string& what);

  // The capture devices, in the server's order; false with Error() when the server cannot be asked.
  bool ListSources(std::vector<SoundDevice>& devices);

 private:
  const PlymSoundServer* m_pa = nullptr;
  pa_threaded_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
  std::string m_error;
};

class PulseLock {
 public:
  explicit PulseLock(CPulseConnection& c) : m_c(c) { m_c.Lock(); }
  ~PulseLock() { m_c.Unlock(); }
  PulseLock(const PulseLock&) = delete;
  PulseLock& operator=(const PulseLock&) = delete;

 private:
  CPulseConnection& m_c;
};

// The capture devices offered to the user: entry 0 is the server's default input, then every
// source. False (and the reason) when no sound server answers.
bool ListRecordingDevices(std::vector<SoundDevice>& devices, std::string& error);

// The client library's functions from SoundServer.so (loaded on the first call), or nullptr with
// the reason in `error` ("Sound server client not available: <reason>").
const PlymSoundServer* SoundServerClient(std::string& error);

// The message shown when no sound server can be reached.
std::string NoSoundServerMessage(const std::string& detail);

}  // namespace plym
