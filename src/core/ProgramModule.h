// Modules of the program itself: the bridges to libraries that only some commands need (FFmpeg's
// codecs, the sound server's client library). Keeping them out of the executables' link means a
// start-up, `--version` or a WAV rip never pays for mapping and relocating those libraries and
// everything they pull in; the first feature that needs one loads it.
#pragma once
#include <string>
#include <vector>

namespace plym {

// The folders a program module may come from, in order: the executable's own folder (a build
// tree), then <exe>/../lib/plym-audio-cd-ripper (an installed tree). Never the program directory
// or any other folder the user writes to.
std::vector<std::string> ProgramModuleDirs();

// Loads `file` from the first of those folders that holds it and returns the address of its
// `entry`; the module stays loaded for the life of the process. nullptr with the reason in `error`.
void* LoadProgramModule(const std::string& file, const char* entry, std::string& error);

}  // namespace plym
