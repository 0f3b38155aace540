// The host of the input plug-ins (Plugins/in_*.so): loads them, keeps those that send their
// output to an output module, and gives them the emulated output module whose Write fills the one
// process-wide FIFO that ISndStreamWinAmp reads. Because the FIFO and the output are single, one
// plug-in stream is open at a time: a second one waits until the first is closed.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "WinampPlugin.h"
#include "streams/PluginFifo.h"

struct WinampPluginEntry {
  std::string extensions;  // the first string of the module's extension field
  std::string fileName;    // "in_ffmpeg.so"
  std::string path;
  void* handle = nullptr;
  WinampInModule* module = nullptr;
};

// What the plug-in last told the emulated output.
struct WinampOutputState {
  int sampleRate = 0, channels = 0, bitsPerSample = 0, bufferMs = 0, preBufferMs = 0;
  bool opened = false;
  int bitRate = 0;  // bit/s, from SetInfo
};

class CWinampPluginHost {
 public:
  // Loads every plug-in of the Plugins folders of the resource folders (first of each file name
  // wins), once; later calls do nothing until Unload.
  void Load();
  // Loads the plug-ins of one folder only (tests, and a program directory's own folder).
  void LoadFrom(const std::vector<std::string>& folders);
  // Quits and unloads every plug-in.
  void Unload();
  bool IsLoaded() const;

  std::vector<WinampPluginEntry> Plugins() const;
  // The kept plug-ins' extension lists joined by ";" (loads the plug-ins first).
  std::string AcceptedExtensions();
  // The plug-in for a file: the first whose IsOurFile accepts it, else the first whose extension
  // list holds the file's extension. False when none does.
  bool ChoosePlugin(const std::string& fileName, WinampPluginEntry& chosen);
  // The configure dialog's buttons.
  void About(size_t index, void* parent);
  void Configure(size_t index, void* parent);

  // Stream side.
  void AcquireStream();
  void ReleaseStream();
  CPluginFifo& Fifo() { return *m_fifo; }
  WinampOutputState Output() const;
  void ResetOutput();
  // Waits until the plug-in has opened the output, the stream has ended, or the time-out.
  bool WaitForOutputOpen(int timeoutMs);
  // Hooks and output module installed in a module before Play.
  void InstallInto(WinampInModule* module);

  // Called from the emulated output and the hooks (on the plug-in's thread).
  void OnOutputOpen(int rate, int channels, int bits, int bufferMs, int preBufferMs);
  void OnSetInfo(int bitRate);
  // The end-of-file message: ends the stream so that Read drains the FIFO and then answers 0.
  void OnEndOfFile();

  WinampHostWindow* Window() { return &m_window; }

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_loaded = false;
  std::vector<WinampPluginEntry> m_plugins;
  bool m_streamBusy = false;
  WinampOutputState m_output;
  // Never destroyed: a plug-in thread may still be leaving Write while the process exits.
  CPluginFifo* m_fifo = new CPluginFifo;
  WinampHostWindow m_window{};
};

// The process-wide host (the plug-ins are process-wide too).
CWinampPluginHost& WinampPlugins();
