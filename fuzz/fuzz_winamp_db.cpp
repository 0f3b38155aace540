// The Winamp CD database is a binary file of another program. The first four bytes of the input
// are the disc ID looked up (little-endian), the rest is the file: whatever it holds, the reader
// ends and the record holds clean text only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "core/AtomicFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 4) return 0;
  const uint32_t discId = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  const std::string folder = fuzz::ProgramFolder() + "/winamp/";
  std::filesystem::create_directories(folder);
  FUZZ_REQUIRE(plym::WriteFileAtomically(folder + "in_cdda.cdb", std::string(reinterpret_cast<const char*>(data + 4), size - 4), 0600));
  Config().WinampDBPath = folder;
  CDInfo info;
  fuzz::SetAudioDisc(info, 4);
  info.SetDiscID(discId);
  info.ReadFromWinampDB();
  FUZZ_REQUIRE(fuzz::RecordIsClean(info));
  return 0;
}
