/*
 * Maps encoder IDs to short names and aliases through one fixed table that is built on first use.
 * EncoderShortName and EncoderAliases look an ID up in it. EncoderIdFromName accepts either a
 * decimal ID or a name or alias in any case.
 */
#include "encoders/EncoderNames.h"

#include <cerrno>
#include <cstdlib>

#include "core/TextUtil.h"
#include "encoders/Encode.h"

namespace {

struct EncoderName {
  int id;
  const char* name;
  std::vector<std::string> aliases;
};

// A new encoder gets its entry here; without one it is known by its number.
const std::vector<EncoderName>& Names() {
  // A function-local static is built once, on the first call, so lookups from other files' static
  // code still find it filled.
  static const std::vector<EncoderName> names = {
      {ENCODER_WAV_FIXED, "wav16", {"pcm"}},
      {ENCODER_LAME_DLL, "mp3", {"lame"}},
      {ENCODER_DOS, "external", {"command"}},
      {ENCODER_WINCODEC_MP3, "mp3-codec", {"acm"}},
      {ENCODER_BLADE_DLL, "blade", {}},
      {ENCODER_MP2_DLL, "mp2", {"twolame"}},
      {ENCODER_DOS_VQF, "vqf-external", {}},
      {ENCODER_DOS_AAC, "aac-external", {}},
      {ENCODER_WMA8_DLL, "wma", {}},
      {ENCODER_DOS_PSYTEL, "aac-psytel", {}},
      {ENCODER_DOS_XING, "xing", {}},
      {ENCODER_WAV, "wav", {"aiff", "au", "raw"}},
      {ENCODER_FAAC_DLL, "aac", {"faac"}},
      {ENCODER_VORBIS_DLL, "vorbis", {"ogg"}},
      {ENCODER_GOGO_DLL, "gogo", {}},
      {ENCODER_DOS_MPP, "musepack", {"mpc"}},
      {ENCODER_APE_DLL, "ape", {"monkeys-audio"}},
      {ENCODER_NTTVQF_DLL, "twinvq", {"vqf"}},
      {ENCODER_FLAC_DLL, "flac", {}},
      {ENCODER_OPUS, "opus", {}},
      {ENCODER_ALAC, "alac", {"m4a"}},
  };
  return names;
}

// Linear search that returns the first entry with the ID, or null when the table has none.
const EncoderName* Find(int id) {
  for (const EncoderName& n : Names())
    if (n.id == id) return &n;
  return nullptr;
}

}  // namespace

std::string EncoderShortName(int id) {
  const EncoderName* n = Find(id);
  return n ? n->name : std::to_string(id);
}

std::vector<std::string> EncoderAliases(int id) {
  const EncoderName* n = Find(id);
  return n ? n->aliases : std::vector<std::string>();
}

int EncoderIdFromName(const std::string& text) {
  if (text.empty()) return kNoEncoderId;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text.c_str(), &end, 10);
  // The text counts as a number only if strtol used all of it without overflow. "12" gives 12,
  // while "12a" or "mp3" fall through to the name search. A number outside
  // kFirstEncoderId..kLastEncoderId, such as "999", gives kNoEncoderId rather than a name match.
  if (*end == '\0' && errno == 0) {
    if (number < kFirstEncoderId || number > kLastEncoderId) return kNoEncoderId;
    return int(number);
  }
  for (const EncoderName& n : Names()) {
    if (plym::EqualsNoCase(text, n.name)) return n.id;
    for (const std::string& alias : n.aliases)
      if (plym::EqualsNoCase(text, alias)) return n.id;
  }
  return kNoEncoderId;
}

std::vector<int> AllEncoderIds() {
  std::vector<int> ids;
  // Lists every number in the range, whether or not the name table has an entry for it.
  for (int id = kFirstEncoderId; id <= kLastEncoderId; ++id) ids.push_back(id);
  return ids;
}
