/*
 * Manages one sound-server connection. SoundServerClient loads the client library once per
 * process, and Connect starts a threaded main loop once per object, then creates a context and
 * waits until it is ready. WaitFor sleeps on the main loop's condition; it wakes on a Signal from
 * a callback or when a one-shot timer marks its Deadline expired. WaitOperation and ListSources
 * build on WaitFor, while Fail and NoSoundServerMessage compose the error texts. Disconnect drops
 * only the context; the loop lives on until the destructor.
 */
#include "streams/PulseConnection.h"

#include <cstdio>

#include "core/Language.h"
#include "core/ProgramModule.h"
#include "core/Trace.h"

namespace plym {

namespace {

// Lives on WaitFor's stack and is shared with the timer callback. The timer is freed before
// WaitFor returns.
struct Deadline {
  const PlymSoundServer* pa;
  pa_threaded_mainloop* loop;
  bool expired = false;
};

// Runs on the main loop's thread with the lock held; the signal wakes the waiting thread so it
// sees the expiry.
void OnDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* d = static_cast<Deadline*>(userdata);
  d->expired = true;
  d->pa->pa_threaded_mainloop_signal(d->loop, 0);
}

}  // namespace

CPulseConnection::~CPulseConnection() {
  Disconnect();
  // Stopping the loop ends its thread; only after that is it freed.
  if (m_loop) {
    m_pa->pa_threaded_mainloop_stop(m_loop);
    m_pa->pa_threaded_mainloop_free(m_loop);
  }
}

bool CPulseConnection::Connect(const std::string& clientName) {
  Disconnect();
  m_error.clear();
  // SoundServerClient keeps a failed load, so a later Connect gets the same error without loading
  // again.
  if (!m_pa) {
    m_pa = SoundServerClient(m_error);
    if (!m_pa) return false;
  }
  if (!m_loop) {
    m_loop = m_pa->pa_threaded_mainloop_new();
    // After a failed start, the loop is freed and m_loop reset, so the next Connect tries again
    // from scratch.
    if (!m_loop || m_pa->pa_threaded_mainloop_start(m_loop) < 0) {
      if (m_loop) m_pa->pa_threaded_mainloop_free(m_loop);
      m_loop = nullptr;
      m_error = NoSoundServerMessage("the sound client could not start");
      return false;
    }
  }
  PulseLock lock(*this);
  m_context = m_pa->pa_context_new(m_pa->pa_threaded_mainloop_get_api(m_loop), clientName.c_str());
  if (!m_context) {
    m_error = NoSoundServerMessage("the sound client could not start");
    return false;
  }
  m_pa->pa_context_set_state_callback(
      m_context, [](pa_context*, void* self) { static_cast<CPulseConnection*>(self)->Signal(); }, this);
  // Never start a server of our own: a missing server is reported, not papered over.
  if (m_pa->pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    m_error = NoSoundServerMessage(m_pa->pa_strerror(m_pa->pa_context_errno(m_context)));
    Disconnect();
    return false;
  }
  // The state is read again below because only READY is success. settled tells a refusal from a
  // time-out, and so picks the message.
  const bool settled = WaitFor(
      [&] {
        const pa_context_state_t s = m_pa->pa_context_get_state(m_context);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
      },
      kSoundServerTimeoutMs);
  if (m_pa->pa_context_get_state(m_context) == PA_CONTEXT_READY) return true;
  m_error = NoSoundServerMessage(settled ? m_pa->pa_strerror(m_pa->pa_context_errno(m_context))
                                         : "the server did not answer in time");
  Disconnect();
  return false;
}

void CPulseConnection::Disconnect() {
  // Without a loop there was never a context, and there is no lock to take.
  if (!m_loop) return;
  PulseLock lock(*this);
  if (m_context) {
    m_pa->pa_context_set_state_callback(m_context, nullptr, nullptr);
    m_pa->pa_context_disconnect(m_context);
    m_pa->pa_context_unref(m_context);
    m_context = nullptr;
  }
}

bool CPulseConnection::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  Deadline deadline{m_pa, m_loop};
  pa_time_event* timer = nullptr;
  // With no context, or a negative time-out, no timer is made and the wait has no limit.
  if (timeoutMs >= 0 && m_context)
    timer = m_pa->pa_context_rttime_new(m_context, m_pa->pa_rtclock_now() + pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC,
                                  OnDeadline, &deadline);
  while (!done() && !deadline.expired) m_pa->pa_threaded_mainloop_wait(m_loop);
  if (timer) m_pa->pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
  return done();
}

bool CPulseConnection::WaitOperation(pa_operation* op, int timeoutMs) {
  if (!op) return false;
  // Any state other than RUNNING, whether done or cancelled, ends the wait.
  const bool done = WaitFor([&] { return m_pa->pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeoutMs);
  if (!done) m_pa->pa_operation_cancel(op);
  m_pa->pa_operation_unref(op);
  return done;
}

bool CPulseConnection::Fail(const std::string& what) {
  m_error = what;
  // Reads the context's last error, so call this right after the libpulse call that failed.
  if (m_context) m_error += std::string(": ") + m_pa->pa_strerror(m_pa->pa_context_errno(m_context));
  return false;
}

bool CPulseConnection::ListSources(std::vector<SoundDevice>& devices) {
  PulseLock lock(*this);
  struct Query {
    CPulseConnection* self;
    std::vector<SoundDevice>* out;
  } query{this, &devices};
  // Called once per source and once more with eol set. Each call Signals, and the operation ends
  // after the last one.
  auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* q = static_cast<Query*>(userdata);
    if (eol == 0 && info) {
      SoundDevice d;
      d.name = info->name ? info->name : "";
      d.description = info->description && *info->description ? info->description : d.name;
      d.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
      q->out->push_back(std::move(d));
    }
    q->self->Signal();
  };
  devices.clear();
  if (!m_context) return Fail("not connected to the sound server");
  if (!WaitOperation(m_pa->pa_context_get_source_info_list(m_context, onSource, &query)))
    return Fail("the sound server did not list its inputs");
  return true;
}

bool ListRecordingDevices(std::vector<SoundDevice>& devices, std::string& error) {
  CPulseConnection connection;
  devices.clear();
  if (!connection.Connect("Plym Audio CD Ripper")) {
    error = connection.Error();
    return false;
  }
  std::vector<SoundDevice> sources;
  if (!connection.ListSources(sources)) {
    error = connection.Error();
    return false;
  }
  // A fixed first entry, then two passes that keep the server's order within each group. For
  // example, sources A (monitor), B and C (monitor) become B, A, C.
  devices.push_back({"", GetString(3601), false});
  // Real inputs first; the monitors of output devices after them.
  for (int pass = 0; pass < 2; ++pass)
    for (const SoundDevice& d : sources)
      if (d.monitor == (pass == 1)) devices.push_back(d);
  return true;
}

const PlymSoundServer* SoundServerClient(std::string& error) {
  struct Loaded {
    const PlymSoundServer* api = nullptr;
    std::string error;
  };
  // A function-local static, initialised once even with concurrent callers. A failure is cached as
  // well, so the module is never loaded twice.
  static const Loaded loaded = [] {
    Loaded l;
    std::string reason;
    auto entry = reinterpret_cast<PlymSoundServerFunc>(
        LoadProgramModule("SoundServer.so", kSoundServerEntry, reason));
    const PlymSoundServer* api = entry ? entry() : nullptr;
    if (entry && !api) reason = "SoundServer.so handed out no functions";
    // The program reads the client library's structures itself: they must be the ones it knows.
    if (api && (api->size != sizeof(PlymSoundServer) || api->headerVersion != PA_PROTOCOL_VERSION))
      reason = "the module was built for another version of the client library";
    if (reason.empty()) {
      l.api = api;
    } else {
      l.error = "Sound server client not available: " + reason;
      PLYM_TRACE0(TraceModule::PlayWavStream, "%s\n", l.error.c_str());
    }
    return l;
  }();
  // Every caller gets the same cached error text along with the cached pointer.
  error = loaded.error;
  return loaded.api;
}

std::string NoSoundServerMessage(const std::string& detail) {
  return GetString(3600) + " (" + detail + ")";
}

}  // namespace plym
