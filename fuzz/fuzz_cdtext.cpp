// CD-Text comes from the disc (or a disc image someone made): any block of packs fills the album
// record with clean text only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  CDInfo info;
  fuzz::SetAudioDisc(info, 4);
  info.ApplyCDText(std::vector<uint8_t>(data, data + size));
  FUZZ_REQUIRE(fuzz::RecordIsClean(info));
  return 0;
}
