// Settings files and CDPlayer.ini are edited by hand and by other programs. The input up to its
// first zero byte is the file, the rest a value to store. Whatever both hold: the value reads back
// as stored (clean, trimmed), the file keeps every line it had byte for byte (its CRs included),
// and storing adds at most a section header, a blank line and the key line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "core/TextUtil.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    lines.push_back(text.substr(start, lf - start));  // CRs kept: line ends of every kind survive
    start = lf + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string file = input.substr(0, zero);
  const std::string value = zero == std::string::npos ? std::string() : input.substr(zero + 1);

  const std::string path = fuzz::ProgramFolder() + "/fuzz.ini";
  FUZZ_REQUIRE(plym::WriteFileAtomically(path, file, 0600));
  {
    CIniFile ini(path);
    ini.SetValue("Fuzz", "Key", value);
    FUZZ_REQUIRE(ini.Flush());
  }
  CIniFile back(path);
  const std::string expected(plym::Utf8Prefix(plym::Trim(plym::CleanText(value)), 1023));
  FUZZ_REQUIRE(back.GetValue("Fuzz", "Key", std::string("missing")) == expected);
  FUZZ_REQUIRE(plym::IsCleanText(back.GetValue("Fuzz", "Key", std::string())));

  std::string written;
  FUZZ_REQUIRE(plym::ReadWholeFile(path, written));
  const std::vector<std::string> before = Lines(file), after = Lines(written);
  FUZZ_REQUIRE(after.size() <= before.size() + 3);
  // Every line the file had is still there (the one "Key=" line of the section may have changed).
  std::map<std::string, int> count;
  for (const std::string& line : after) ++count[line];
  int missing = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    // A last line without its line end gets the file's line end (which may begin with a CR).
    const bool open = i + 1 == before.size() && !file.empty() && file.back() != '\n';
    if (count[before[i]]-- > 0) continue;
    missing += !(open && count[before[i] + "\r"]-- > 0);
  }
  FUZZ_REQUIRE(missing <= 1);
  return 0;
}
