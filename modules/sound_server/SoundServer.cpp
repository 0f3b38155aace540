// SoundServer.so: the table of sound-server client functions described in SoundServer.h.
#include "SoundServer.h"

extern "C" __attribute__((visibility("default"))) const PlymSoundServer* PlymGetSoundServer() {
#define PLYM_PULSE_ADDRESS(name) &::name,
  static const PlymSoundServer table{sizeof(PlymSoundServer), PA_PROTOCOL_VERSION,
                                     PLYM_PULSE_FUNCTIONS(PLYM_PULSE_ADDRESS)};
#undef PLYM_PULSE_ADDRESS
  return &table;
}
