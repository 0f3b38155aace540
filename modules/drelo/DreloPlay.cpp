// Analog play: the drive plays the audio itself (its own output), through the MMC audio commands.
// Image drives have no player: play commands fail and the status is "not playing".
#include <cdio/cdio.h>
#include <cdio/audio.h>
#include <cdio/mmc.h>

#include "DreloState.h"

using namespace drelo;

namespace {

using Lock = std::lock_guard<std::mutex>;

// The first sector of the last DR_PlaySectors, so the position counts from the start of the range.
int32_t g_playStart = 0;

// The active system drive's device, or null (no drive, an image drive, no medium).
CdIo_t* PlayerDevice() {
  Drive* d = ActiveDrive();
  if (!d || d->image || !OpenActive()) return nullptr;
  return S().cdio;
}

bool ReadSubchannel(cdio_subchannel_t& sub) {
  CdIo_t* cdio = PlayerDevice();
  return cdio && cdio_audio_read_subchannel(cdio, &sub) == DRIVER_OP_SUCCESS;
}

}  // namespace

extern "C" {

int32_t DR_PlaySectors(int32_t first, int32_t last) {
  Lock lock(S().mutex);
  CdIo_t* cdio = PlayerDevice();
  if (!cdio || first < 0 || last < first) return DR_ERROR;
  msf_t start, end;
  cdio_lsn_to_msf(first, &start);
  cdio_lsn_to_msf(last + 1, &end);  // the drive stops before the end address
  if (cdio_audio_play_msf(cdio, &start, &end) != DRIVER_OP_SUCCESS) return DR_ERROR;
  g_playStart = first;
  return DR_OK;
}

int32_t DR_StopPlay(void) {
  Lock lock(S().mutex);
  Drive* d = ActiveDrive();
  if (!d) return DR_ERROR;
  CdIo_t* cdio = PlayerDevice();
  if (!cdio) return DR_OK;  // nothing plays
  return cdio_audio_stop(cdio) == DRIVER_OP_SUCCESS ? DR_OK : DR_ERROR;
}

int32_t DR_PausePlay(int32_t pause) {
  Lock lock(S().mutex);
  CdIo_t* cdio = PlayerDevice();
  if (!cdio) return DR_ERROR;
  driver_return_code_t rc = pause ? cdio_audio_pause(cdio) : cdio_audio_resume(cdio);
  return rc == DRIVER_OP_SUCCESS ? DR_OK : DR_ERROR;
}

// First value: sectors played since the start of the last DR_PlaySectors; second: the absolute
// (logical) sector the drive is at.
int32_t DR_PlayPosition(int32_t* sectorsPlayed, int32_t* absoluteSector) {
  Lock lock(S().mutex);
  cdio_subchannel_t sub{};
  if (!ReadSubchannel(sub)) return DR_ERROR;
  const lsn_t abs = cdio_msf_to_lsn(&sub.abs_addr);
  if (sectorsPlayed) *sectorsPlayed = abs >= g_playStart ? abs - g_playStart : 0;
  if (absoluteSector) *absoluteSector = abs;
  return DR_OK;
}

int32_t DR_PlayStatus(void) {
  Lock lock(S().mutex);
  cdio_subchannel_t sub{};
  if (!ReadSubchannel(sub)) return DR_PLAY_NONE;
  // The drive's audio status codes are the ones callers test (0x13..0x15: not playing).
  return sub.audio_status == CDIO_MMC_READ_SUB_ST_INVALID ? DR_PLAY_NONE : int32_t(sub.audio_status);
}

}  // extern "C"
