/*
 * Finds a program module in the build or install folder, loads it with dlopen and returns one
 * entry point, or explains the failure.
 */
#include "core/ProgramModule.h"

#include <dlfcn.h>

#include "core/Paths.h"
#include "core/Trace.h"

namespace plym {

std::vector<std::string> ProgramModuleDirs() {
  const std::string exe = GetExecutableDir();
  const auto slash = exe.find_last_of('/');
  const std::string parent = slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
  // Example: "/usr/bin" gives "/usr/lib/plym-audio-cd-ripper". A root parent uses an empty prefix
  // to avoid a doubled slash.
  return {exe, (parent == "/" ? "" : parent) + "/lib/plym-audio-cd-ripper"};
}

void* LoadProgramModule(const std::string& file, const char* entry, std::string& error) {
  error.clear();
  std::string searched;
  for (const std::string& dir : ProgramModuleDirs()) {
    const std::string path = dir + "/" + file;
    searched += (searched.empty() ? "" : ", ") + dir;
    // Only the first folder that holds the file is tried; a load or symbol failure there ends the
    // search.
    if (!FileExists(path)) continue;
    // Never unloaded: objects of several threads hold what the module handed out.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      const char* e = dlerror();
      error = e ? e : "cannot load " + path;
      PLYM_TRACE0(TraceModule::Mivu, "LoadProgramModule: %s\n", error.c_str());
      return nullptr;
    }
    if (void* symbol = dlsym(handle, entry)) return symbol;
    error = path + ": missing " + entry;
    dlclose(handle);
    return nullptr;
  }
  error = file + " is not in " + searched;
  return nullptr;
}

}  // namespace plym
