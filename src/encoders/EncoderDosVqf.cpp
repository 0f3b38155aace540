/*
 * Runs the VQF command-line encoder through a script rather than through file arguments.
 * PrepareRun writes the script to "mivu.scr" in the run's private folder. BuildArgv then passes
 * the program the script's path in place of the sound files. The script's input line names a
 * ".wav" with the same folder and stem as the given input.
 */
#include <cstdio>

#include "core/Language.h"
#include "core/Paths.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "encoders/EncoderDos.h"

const char* const kVqfModes[9] = {"44KHz-48Kbps", "44KHz-40Kbps", "22KHz-32Kbps", "22KHz-24Kbps", "22KHz-20Kbps",
                                  "16KHz-16Kbps", "11KHz-10Kbps", "11KHz-8Kbps",  "8KHz-8Kbp"};

std::string CEncoderDosVqf::Script(const std::string& input, const std::string& output) const {
  std::string s = "[begin]\n";
  const plym::PathParts in = plym::SplitPath(input);
  // Whatever extension the given input carries, the script names the ".wav" with the same folder
  // and stem.
  s += "input = " + in.dir + in.stem + ".wav\n";
  s += "output = " + output + "\n";
  for (const char* name : {"title", "author", "copyright", "comment"}) s += std::string(name) + " = \"-\"\n";
  s += "mode = " + strUser2 + "\n";
  s += "channel = 2\nquality = High\n[end]\n";
  return s;
}

bool CEncoderDosVqf::PrepareRun(const std::string& input, const std::string& output) {
  // The script is line-based: a line break in a path (or in the mode) would add a line of its own.
  const std::string script = Script(input, output);
  // A CR or LF anywhere in the input, the output or the mode stops the script from being written
  // at all, so the run fails with message 3134.
  const bool oneLineEach = (input + output + strUser2).find_first_of("\r\n") == std::string::npos;
  const std::string path = m_strWorkDir + "/mivu.scr";
  FILE* f = oneLineEach ? fopen(path.c_str(), "w") : nullptr;
  // Success needs the file opened and every byte written. A failing fclose also counts as a
  // failure, since buffered bytes are only flushed at close.
  bool ok = f && fwrite(script.data(), 1, script.size(), f) == script.size();
  if (f && fclose(f) != 0) ok = false;
  if (!ok) m_strLastError = GetString(3134);
  return ok;
}

std::vector<std::string> CEncoderDosVqf::BuildArgv(const std::string&, const std::string&) {
  // Both paths are ignored here: the program learns the input and output from the script that
  // PrepareRun wrote to this same path.
  return {strUser1, m_strWorkDir + "/mivu.scr", "-delete"};
}
