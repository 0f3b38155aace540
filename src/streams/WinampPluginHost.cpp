/*
 * Loads shared-library input plug-ins, keeps the ones that write through an output module, and
 * stands in for that module. OutOpen reports the decoded format and OutWrite pushes PCM into the
 * host's single FIFO. The process-wide host from WinampPlugins links these plain C callbacks to
 * its state. m_lock guards the plug-in list, the loaded and busy flags and the output state.
 * m_changed wakes the waiters when the output opens, the file ends or a stream is released.
 * AcquireStream and ReleaseStream let one user at a time own the FIFO and the output state.
 */
#include "streams/WinampPluginHost.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/FfmpegLogs.h"
#include "core/Paths.h"
#include "core/TextUtil.h"
#include "core/Trace.h"

namespace {

// The emulated output module and the visualisation and effect hooks: plain C functions, so they
// reach the one host through WinampPlugins().

void OutConfig(WinampWindow) {}
void OutAbout(WinampWindow) {}
void OutInit() {}
void OutQuit() {}
void OutClose() {}
void OutSetVolume(int) {}
void OutSetPan(int) {}
void OutFlush(int) {}
int OutGetTime() { return 0; }

// The format is recorded and WaitForOutputOpen is woken.
int OutOpen(int rate, int channels, int bits, int bufferMs, int preBufferMs) {
  WinampPlugins().OnOutputOpen(rate, channels, bits, bufferMs, preBufferMs);
  return 500;
}

int OutWrite(char* buffer, int length) {
  // A negative length is refused with 1; otherwise the FIFO's Write result goes back to the
  // plug-in.
  if (length < 0) return 1;
  return WinampPlugins().Fifo().Write(reinterpret_cast<const uint8_t*>(buffer), uint32_t(length));
}

// It offers room for one FIFO buffer only while at least two are free, and 0 otherwise.
int OutCanWrite() { return WinampPlugins().Fifo().FreeBuffers() < 2 ? 0 : int(CPluginFifo::kBufferBytes); }
// The output counts as playing while the FIFO still holds data.
int OutIsPlaying() { return WinampPlugins().Fifo().NotEmpty() ? 1 : 0; }
int OutPause(int pause) { return 1 - pause; }

// It is built once on first use, and InstallInto hands the same instance to every module, so its
// hMainWindow and hDllInstance hold the last module installed.
WinampOutModule& EmulatedOutput() {
  static WinampOutModule out = [] {
    WinampOutModule m{};
    m.version = WINAMP_OUT_VERSION;
    m.description = "Mivu WAV Output Emulator";
    m.id = 33;
    m.Config = OutConfig;
    m.About = OutAbout;
    m.Init = OutInit;
    m.Quit = OutQuit;
    m.Open = OutOpen;
    m.Close = OutClose;
    m.Write = OutWrite;
    m.CanWrite = OutCanWrite;
    m.IsPlaying = OutIsPlaying;
    m.Pause = OutPause;
    m.SetVolume = OutSetVolume;
    m.SetPan = OutSetPan;
    m.Flush = OutFlush;
    m.GetOutputTime = OutGetTime;
    m.GetWrittenTime = OutGetTime;
    return m;
  }();
  return out;
}

// Only the bit rate is kept.
void HookSetInfo(int bitRate, int, int, int) { WinampPlugins().OnSetInfo(bitRate); }
void HookSAVSAInit(int, int) {}
void HookSAVSADeInit() {}
void HookSAAddPCMData(void*, int, int, int) {}
int HookSAGetMode() { return 1; }
void HookSAAdd(void*, int, int) {}
void HookVSAAddPCMData(void*, int, int, int) {}
int HookVSAGetMode(int*, int*) { return 0; }
void HookVSAAdd(void*, int) {}
void HookVSASetInfo(int, int) {}
int HookDspIsActive() { return 0; }
int HookDspDoSamples(short*, int, int, int, int) { return 0; }
void HookEQSet(int, char*, int) {}

void PostToHost(WinampHostWindow* window, unsigned int message, uintptr_t, intptr_t) {
  // Only the end-of-file message acts; host was set to the host object in LoadFrom.
  if (message == WINAMP_MSG_EOF) static_cast<CWinampPluginHost*>(window->host)->OnEndOfFile();
}

// "in_*.so" files of a folder, sorted by name.
std::vector<std::string> PluginFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    // Size > 6 needs at least one character between "in_" and ".so", so "in_.so" is rejected.
    // Directories with such names are skipped.
    if (name.size() > 6 && name.compare(0, 3, "in_") == 0 && name.compare(name.size() - 3, 3, ".so") == 0 &&
        !plym::IsDirectory(folder + "/" + name))
      names.push_back(name);
  }
  closedir(dir);
  // Sorting fixes the load order within a folder, so which plug-in claims a file first does not
  // depend on directory order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ExtensionOf(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  size_t dot = fileName.rfind('.');
  // The dot must come after the last slash: "a.b/file" gives "", "dir/Song.MP3" gives "mp3", and
  // "file." gives "".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return plym::ToLowerText(fileName.substr(dot + 1));
}

}  // namespace

CWinampPluginHost& WinampPlugins() {
  // Never destroyed: plug-ins stay loaded until Unload, and their threads may outlive static
  // destruction at exit.
  static CWinampPluginHost* host = [] {
    auto* h = new CWinampPluginHost;
    return h;
  }();
  return *host;
}

void CWinampPluginHost::Load() {
  std::vector<std::string> folders;
  for (const std::string& dir : plym::ResourceDirs()) folders.push_back(dir + "/Plugins");
  // The user's own plug-ins: the one user folder code is loaded from, and only plug-ins the user
  // put there.
  folders.push_back(plym::GetAppPath() + "/Plugins");
  LoadFrom(folders);
}

void CWinampPluginHost::LoadFrom(const std::vector<std::string>& folders) {
  std::lock_guard lock(m_lock);
  // m_loaded is set before loading, under the lock held for the whole load. Later callers return
  // at once, even if no plug-in loaded, until Unload.
  if (m_loaded) return;
  m_loaded = true;
  m_window.PostMessage = PostToHost;
  m_window.host = this;
  for (const std::string& folder : folders) {
    for (const std::string& name : PluginFilesIn(folder)) {
      bool known = std::any_of(m_plugins.begin(), m_plugins.end(), [&](auto& p) { return p.fileName == name; });
      if (known) continue;
      std::string path = folder + "/" + name;
      // RTLD_LOCAL keeps each plug-in's symbols out of the global namespace, so two plug-ins may
      // export the same names.
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) plym::RouteFfmpegLogsOnceLoaded();  // a plug-in may bring FFmpeg along
      if (!handle) {
        const char* error = dlerror();
        PLYM_TRACE0(TraceModule::ISndStreamWinAmp, "Could not load plugin %s: %s\n", path.c_str(),
                    error ? error : "");
        continue;
      }
      // A missing entry point or a null module closes the library again.
      auto get = reinterpret_cast<WinampGetInModule2Func>(dlsym(handle, "winampGetInModule2"));
      WinampInModule* module = get ? get() : nullptr;
      if (!module) {
        PLYM_TRACE0(TraceModule::ISndStreamWinAmp, "%s is not an input plugin\n", path.c_str());
        dlclose(handle);
        continue;
      }
      // The window and instance are set before Init, so Init can already post to the host.
      module->hMainWindow = &m_window;
      module->hDllInstance = handle;
      if (module->Init) module->Init();
      // A module that does not send its output through an output module would bypass the FIFO, so
      // it is quit and unloaded.
      if (!module->UsesOutputPlug) {
        PLYM_TRACE0(TraceModule::ISndStreamWinAmp,
                    "Plugin (%s) NOT added, since it does not use the output plugin\n", name.c_str());
        if (module->Quit) module->Quit();
        dlclose(handle);
        continue;
      }
      PLYM_TRACE0(TraceModule::ISndStreamWinAmp, "Adding plugin %s to list\n", name.c_str());
      WinampPluginEntry entry;
      // A null extension field becomes empty, which AcceptedExtensions then skips.
      entry.extensions = module->FileExtensions ? module->FileExtensions : "";
      entry.fileName = name;
      entry.path = path;
      entry.handle = handle;
      entry.module = module;
      m_plugins.push_back(entry);
    }
  }
}

void CWinampPluginHost::Unload() {
  std::vector<WinampPluginEntry> plugins;
  {
    std::lock_guard lock(m_lock);
    // The list is taken out under the lock but quit and closed outside it, so plug-in callbacks
    // that take m_lock can still run.
    plugins.swap(m_plugins);
    m_loaded = false;
  }
  m_fifo->SetEnd();  // a plug-in still writing stops
  for (WinampPluginEntry& p : plugins) {
    if (p.module->Quit) p.module->Quit();
    dlclose(p.handle);
  }
}

bool CWinampPluginHost::IsLoaded() const {
  std::lock_guard lock(m_lock);
  return m_loaded;
}

std::vector<WinampPluginEntry> CWinampPluginHost::Plugins() const {
  std::lock_guard lock(m_lock);
  // It returns a copy, so callers iterate without holding m_lock.
  return m_plugins;
}

// Extension lists "MP3;MP2" and "OGG" join to "MP3;MP2;OGG".
std::string CWinampPluginHost::AcceptedExtensions() {
  Load();
  std::string list;
  for (const WinampPluginEntry& p : Plugins()) {
    if (p.extensions.empty()) continue;
    if (!list.empty()) list += ";";
    list += p.extensions;
  }
  return list;
}

bool CWinampPluginHost::ChoosePlugin(const std::string& fileName, WinampPluginEntry& chosen) {
  Load();
  std::vector<WinampPluginEntry> plugins = Plugins();
  for (const WinampPluginEntry& p : plugins) {
    // A plug-in's own IsOurFile check is asked first, for every plug-in, before any extension
    // match.
    if (p.module->IsOurFile && p.module->IsOurFile(fileName.c_str())) {
      chosen = p;
      return true;
    }
  }
  std::string ext = ExtensionOf(fileName);
  if (ext.empty()) return false;
  for (const WinampPluginEntry& p : plugins) {
    // The extension is found as a substring of the lowercased list, so "mp3" matches "MP3;MP2".
    if (plym::ToLowerText(p.extensions).find(ext) != std::string::npos) {
      chosen = p;
      return true;
    }
  }
  return false;
}

void CWinampPluginHost::About(size_t index, void* parent) {
  std::vector<WinampPluginEntry> plugins = Plugins();
  // An index out of range, or a module without the callback, does nothing.
  if (index < plugins.size() && plugins[index].module->About) plugins[index].module->About(parent);
}

void CWinampPluginHost::Configure(size_t index, void* parent) {
  std::vector<WinampPluginEntry> plugins = Plugins();
  if (index < plugins.size() && plugins[index].module->Config) plugins[index].module->Config(parent);
}

void CWinampPluginHost::AcquireStream() {
  std::unique_lock lock(m_lock);
  // This blocks while another stream owns the host. ReleaseStream wakes every waiter, and the
  // first to retake the lock claims it.
  m_changed.wait(lock, [&] { return !m_streamBusy; });
  m_streamBusy = true;
}

void CWinampPluginHost::ReleaseStream() {
  {
    std::lock_guard lock(m_lock);
    m_streamBusy = false;
  }
  m_changed.notify_all();
}

WinampOutputState CWinampPluginHost::Output() const {
  std::lock_guard lock(m_lock);
  return m_output;
}

void CWinampPluginHost::ResetOutput() {
  std::lock_guard lock(m_lock);
  m_output = WinampOutputState{};
}

bool CWinampPluginHost::WaitForOutputOpen(int timeoutMs) {
  std::unique_lock lock(m_lock);
  // The end of the stream also wakes the wait: a plug-in that fails before opening its output
  // reports the end of the file instead.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_output.opened || m_fifo->Ended(); }) &&
         m_output.opened;
}

void CWinampPluginHost::InstallInto(WinampInModule* module) {
  // This replaces the module's output and its visualisation, DSP and info hooks with the host's,
  // so all decoded audio lands in the FIFO.
  module->outMod = &EmulatedOutput();
  module->outMod->hMainWindow = &m_window;
  module->outMod->hDllInstance = module->hDllInstance;
  module->SetInfo = HookSetInfo;
  module->SAVSAInit = HookSAVSAInit;
  module->SAVSADeInit = HookSAVSADeInit;
  module->SAAddPCMData = HookSAAddPCMData;
  module->SAGetMode = HookSAGetMode;
  module->SAAdd = HookSAAdd;
  module->VSAAddPCMData = HookVSAAddPCMData;
  module->VSAGetMode = HookVSAGetMode;
  module->VSAAdd = HookVSAAdd;
  module->VSASetInfo = HookVSASetInfo;
  module->dsp_isactive = HookDspIsActive;
  module->dsp_dosamples = HookDspDoSamples;
  module->EQSet = HookEQSet;
}

void CWinampPluginHost::OnOutputOpen(int rate, int channels, int bits, int bufferMs, int preBufferMs) {
  {
    std::lock_guard lock(m_lock);
    m_output.sampleRate = rate;
    m_output.channels = channels;
    m_output.bitsPerSample = bits;
    m_output.bufferMs = bufferMs;
    m_output.preBufferMs = preBufferMs;
    m_output.opened = true;
  }
  // Waiters are notified after the lock is released.
  m_changed.notify_all();
}

void CWinampPluginHost::OnSetInfo(int bitRate) {
  if (bitRate <= 0) return;  // unknown: keep what was reported before
  std::lock_guard lock(m_lock);
  // Values below 1000 are taken as kbit/s: 128 becomes 128000, and 128000 stays as it is.
  m_output.bitRate = bitRate < 1000 ? bitRate * 1000 : bitRate;
}

void CWinampPluginHost::OnEndOfFile() {
  // The FIFO is ended before notifying, so the predicate in WaitForOutputOpen sees Ended() when it
  // wakes.
  m_fifo->SetEnd();
  std::lock_guard lock(m_lock);
  m_changed.notify_all();
}
