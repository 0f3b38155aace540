#include <dlfcn.h>

#include "core/FfmpegLogs.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "encoders/Encode.h"

namespace {

// Stored sub-folder names use '\' and may start with one.
std::string NormalizeSubFolder(std::string sub) {
  for (char& c : sub)
    if (c == '\\') c = '/';
  while (!sub.empty() && sub.front() == '/') sub.erase(0, 1);
  while (!sub.empty() && sub.back() == '/') sub.pop_back();
  return sub;
}

}  // namespace

void* LoadEncoderDll(const std::string& strFileName, const std::string& strSubFolder, bool bReport) {
  const std::string sub = NormalizeSubFolder(strSubFolder);
  for (const std::string& dir : plym::ResourceDirs()) {
    std::vector<std::string> candidates{dir + "/" + strFileName};
    if (!sub.empty()) {
      candidates.push_back(dir + "/" + sub + "/" + strFileName);
      candidates.push_back(dir + "/" + sub + "/Release/" + strFileName);
    }
    for (const std::string& path : candidates) {
      if (!plym::FileExists(path)) continue;
      // Once loaded, a library stays for the life of the process (RTLD_NODELETE): jobs make and
      // drop encoder objects for every track and file, on several threads at once, and unloading
      // the library whenever the last one went would set it up anew each time and map it again at
      // the same place while other threads go on making encoders of it.
      if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
        plym::RouteFfmpegLogsOnceLoaded();  // a module may bring FFmpeg along
        return handle;
      }
      PLYM_TRACE0(TraceModule::Encode, "LoadEncoderDll: %s: %s\n", path.c_str(), dlerror());
    }
  }
  if (bReport) {
    plym::UI().ShowMessage(FormatString(3135, strFileName.c_str()), plym::MessageKind::Error);
  }
  return nullptr;
}

void UnloadEncoderDll(void* handle) {
  if (handle) dlclose(handle);
}

void* EncoderDllSymbol(void* handle, const char* name) { return handle ? dlsym(handle, name) : nullptr; }
