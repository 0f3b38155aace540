/* The Winamp 2 input and output plug-in interface as the plug-in host speaks it: an input plug-in
 * "Plugins/in_NAME.so" exports winampGetInModule2, which returns its module record. The host fills
 * in the window and instance handles before Init, and the visualisation hooks and the output
 * module before Play; the plug-in decodes on a thread of its own and hands 16-bit PCM to the output
 * module's Write. Handles are plain pointers.
 *
 * End of file: the plug-in posts WINAMP_MSG_EOF to its main window. Here the window handle points
 * to a WinampHostWindow, whose PostMessage the plug-in calls (from any thread). */
#ifndef PLYM_WINAMPPLUGIN_H
#define PLYM_WINAMPPLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WINAMP_EXPORT __attribute__((visibility("default")))

#define WINAMP_IN_VERSION 0x100
#define WINAMP_OUT_VERSION 0x10
/* Posted by an input plug-in when its file has ended. */
#define WINAMP_MSG_EOF 0x402

typedef void* WinampWindow;
typedef void* WinampInstance;

/* What a window handle given to a plug-in points to. */
typedef struct WinampHostWindow {
  void (*PostMessage)(struct WinampHostWindow* window, unsigned int message, uintptr_t wParam, intptr_t lParam);
  void* host; /* the host's own data */
} WinampHostWindow;

/* Posts a message to a plug-in's main window. */
static inline void WinampPostMessage(WinampWindow window, unsigned int message, uintptr_t wParam, intptr_t lParam) {
  WinampHostWindow* w = (WinampHostWindow*)window;
  if (w && w->PostMessage) w->PostMessage(w, message, wParam, lParam);
}

typedef struct WinampOutModule {
  int version;             /* WINAMP_OUT_VERSION */
  const char* description;
  intptr_t id;
  WinampWindow hMainWindow;
  WinampInstance hDllInstance;
  void (*Config)(WinampWindow parent);
  void (*About)(WinampWindow parent);
  void (*Init)(void);
  void (*Quit)(void);
  /* Returns the latency in milliseconds, or a negative value on failure. */
  int (*Open)(int sampleRate, int channels, int bitsPerSample, int bufferMs, int preBufferMs);
  void (*Close)(void);
  /* 0 = accepted, 1 = the stream is ending (stop writing). */
  int (*Write)(char* buffer, int length);
  /* Bytes that can be written without blocking. */
  int (*CanWrite)(void);
  int (*IsPlaying)(void);
  int (*Pause)(int pause);
  void (*SetVolume)(int volume);
  void (*SetPan)(int pan);
  void (*Flush)(int timeMs);
  int (*GetOutputTime)(void);
  int (*GetWrittenTime)(void);
} WinampOutModule;

typedef struct WinampInModule {
  int version;             /* WINAMP_IN_VERSION */
  const char* description;
  WinampWindow hMainWindow;
  WinampInstance hDllInstance;
  /* "ext;ext\0description\0...\0\0": the first string lists the extensions. */
  const char* FileExtensions;
  int is_seekable;
  int UsesOutputPlug;
  void (*Config)(WinampWindow parent);
  void (*About)(WinampWindow parent);
  void (*Init)(void);
  void (*Quit)(void);
  void (*GetFileInfo)(const char* file, char* title, int* lengthMs);
  int (*InfoBox)(const char* file, WinampWindow parent);
  int (*IsOurFile)(const char* file);
  /* 0 = playing started. */
  int (*Play)(const char* file);
  void (*Pause)(void);
  void (*UnPause)(void);
  int (*IsPaused)(void);
  void (*Stop)(void);
  int (*GetLength)(void);
  int (*GetOutputTime)(void);
  void (*SetOutputTime)(int timeMs);
  void (*SetVolume)(int volume);
  void (*SetPan)(int pan);
  /* Visualisation, effect and information hooks, filled in by the host. */
  void (*SAVSAInit)(int maxLatencyMs, int sampleRate);
  void (*SAVSADeInit)(void);
  void (*SAAddPCMData)(void* data, int channels, int bitsPerSample, int timestamp);
  int (*SAGetMode)(void);
  void (*SAAdd)(void* data, int timestamp, int csa);
  void (*VSAAddPCMData)(void* data, int channels, int bitsPerSample, int timestamp);
  int (*VSAGetMode)(int* specChannels, int* waveChannels);
  void (*VSAAdd)(void* data, int timestamp);
  void (*VSASetInfo)(int channels, int sampleRate);
  int (*dsp_isactive)(void);
  int (*dsp_dosamples)(short* samples, int frames, int bitsPerSample, int channels, int sampleRate);
  void (*EQSet)(int on, char data[10], int preamp);
  /* bitRate in kbit/s (values of 1000 and more are bit/s); -1 leaves a value unchanged. */
  void (*SetInfo)(int bitRate, int sampleRate, int stereo, int synched);
  WinampOutModule* outMod;
} WinampInModule;

typedef WinampInModule* (*WinampGetInModule2Func)(void);

#ifdef __cplusplus
}
#endif

#endif
