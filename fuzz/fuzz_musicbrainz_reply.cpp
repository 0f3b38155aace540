// A MusicBrainz reply is JSON from the network: whatever it holds, copying it into the album
// record ends without a crash and leaves only clean text in the record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "metadata/MusicBrainz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  CDInfo info;
  fuzz::SetAudioDisc(info, 4);
  CMusicBrainz(&info).CopyAllResults(std::string(reinterpret_cast<const char*>(data), size), "disc-id");
  FUZZ_REQUIRE(fuzz::RecordIsClean(info));
  return 0;
}
