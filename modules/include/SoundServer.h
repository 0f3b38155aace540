// SoundServer.so: the sound server's client library (PulseAudio, also served by PipeWire) for the
// program's playback and recording streams, so the executables do not link libpulse. The module
// hands out one table of the client functions the program calls; the program takes the types from
// the client library's own headers, so host and module are built against the same headers (the
// table's version field lets the host check).
#pragma once
#include <pulse/pulseaudio.h>

#include <cstdint>

#define PLYM_PULSE_FUNCTIONS(X)                                                                          \
  X(pa_context_connect) X(pa_context_disconnect) X(pa_context_errno) X(pa_context_get_source_info_list)  \
  X(pa_context_get_state) X(pa_context_new) X(pa_context_rttime_new) X(pa_context_set_state_callback)   \
  X(pa_context_unref) X(pa_operation_cancel) X(pa_operation_get_state) X(pa_operation_unref)            \
  X(pa_rtclock_now) X(pa_stream_connect_playback) X(pa_stream_connect_record) X(pa_stream_cork)         \
  X(pa_stream_disconnect) X(pa_stream_drain) X(pa_stream_drop) X(pa_stream_flush) X(pa_stream_get_state) \
  X(pa_stream_get_time) X(pa_stream_new) X(pa_stream_peek) X(pa_stream_readable_size)                   \
  X(pa_stream_set_read_callback) X(pa_stream_set_state_callback) X(pa_stream_set_write_callback)        \
  X(pa_stream_unref) X(pa_stream_writable_size) X(pa_stream_write) X(pa_strerror)                       \
  X(pa_threaded_mainloop_free) X(pa_threaded_mainloop_get_api) X(pa_threaded_mainloop_lock)             \
  X(pa_threaded_mainloop_new) X(pa_threaded_mainloop_signal) X(pa_threaded_mainloop_start)              \
  X(pa_threaded_mainloop_stop) X(pa_threaded_mainloop_unlock) X(pa_threaded_mainloop_wait) X(pa_utf8_valid)

struct PlymSoundServer {
  uint32_t size;           // sizeof(PlymSoundServer) as the module was built
  uint32_t headerVersion;  // PA_PROTOCOL_VERSION of the headers the module was built with
#define PLYM_PULSE_MEMBER(name) decltype(&::name) name;
  PLYM_PULSE_FUNCTIONS(PLYM_PULSE_MEMBER)
#undef PLYM_PULSE_MEMBER
};

// The module's one export.
inline constexpr const char* kSoundServerEntry = "PlymGetSoundServer";
using PlymSoundServerFunc = const PlymSoundServer* (*)();
