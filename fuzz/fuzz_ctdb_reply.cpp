// A CUETools database reply is XML from the network: whatever it holds, the parser ends without a
// crash and either says why it refuses the reply or gives records whose values are well formed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "metadata/Ctdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto entries = ParseCtdbReply(xml, error);
  FUZZ_REQUIRE(entries.has_value() != !error.empty());
  if (!entries) return 0;
  for (const CtdbEntry& e : *entries) {
    FUZZ_REQUIRE(e.confidence >= 0);
    FUZZ_REQUIRE(e.trackCrcs.size() <= 99);
    FUZZ_REQUIRE(e.id.size() <= 32);
    FUZZ_REQUIRE(e.toc.find_first_not_of("0123456789:-") == std::string::npos);
    // The verdicts read any record without trouble.
    CtdbDiscVerdict(*entries, e.crc);
    CtdbTrackVerdict(*entries, 0, int(e.trackCrcs.size()), e.trackCrcs.empty() ? 0 : e.trackCrcs[0]);
  }
  return 0;
}
