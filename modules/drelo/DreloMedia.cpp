// Media presence, disc changes, the tray and its lock. System drives are asked through MMC (TEST
// UNIT READY, the media-changed event, PREVENT/ALLOW MEDIUM REMOVAL): libcdio opens Linux devices
// without waiting for a disc, so an open handle alone says nothing about a disc being there.
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <sys/stat.h>

#include "DreloState.h"

using namespace drelo;

namespace {

using Lock = std::lock_guard<std::mutex>;
constexpr unsigned kMmcTimeoutMs = 3000;

// A system drive: true when it holds a disc it is ready to read. A changed disc closes the
// handle, so the next TOC read sees the new disc.
bool DeviceReady() {
  State& s = S();
  if (!OpenActive()) return false;
  const int changed = mmc_get_media_changed(s.cdio);
  if (changed > 0) {
    Log("the disc in %s changed", ActiveDrive()->Name().c_str());
    CloseActive();
    s.toc.clear();
    if (!OpenActive()) return false;
  }
  const driver_return_code_t rc = mmc_test_unit_ready(s.cdio, kMmcTimeoutMs);
  if (rc == DRIVER_OP_SUCCESS) return true;
  // Drives that do not take MMC commands through this path: the handle is all we can go by.
  if (rc == DRIVER_OP_UNSUPPORTED || rc == DRIVER_OP_NOT_PERMITTED) return true;
  SetError("no disc in " + ActiveDrive()->Name());
  return false;
}

// An image drive: its tray is closed and its sheet is still there.
bool ImageReady(const Drive& d) {
  struct stat st {};
  if (d.trayOpen) return false;
  if (::stat(d.Name().c_str(), &st) != 0) {
    SetError("cannot find " + d.Name());
    return false;
  }
  return true;
}

bool MediaReady() {
  Drive* d = ActiveDrive();
  if (!d) return false;
  return d->image ? ImageReady(*d) : DeviceReady();
}

}  // namespace

extern "C" {

int32_t DR_UnitReady(void) {
  Lock lock(S().mutex);
  return MediaReady() ? 1 : 0;
}

int32_t DR_IsMediaLoaded(int32_t* state) {
  Lock lock(S().mutex);
  if (!ActiveDrive()) {
    if (state) *state = 1;
    return DR_ERROR;
  }
  if (state) *state = MediaReady() ? 0 : 1;
  return DR_OK;
}

int32_t DR_Eject(int32_t open) {
  Lock lock(S().mutex);
  Drive* d = ActiveDrive();
  if (!d) return DR_ERROR;
  CloseActive();
  S().toc.clear();
  if (d->image) {
    d->trayOpen = open != 0;
    return DR_OK;
  }
  const std::string name = d->Name();
  driver_return_code_t rc = open ? cdio_eject_media_drive(name.c_str()) : cdio_close_tray(name.c_str(), nullptr);
  if (rc != DRIVER_OP_SUCCESS) SetError(std::string("cannot ") + (open ? "open" : "close") + " the tray of " + name);
  return rc == DRIVER_OP_SUCCESS ? DR_OK : DR_ERROR;
}

// Locks (1) or releases (0) the tray. An image drive has nothing to lock and says so; a drive that
// refuses the command reports an error rather than a lock it does not hold.
int32_t DR_LockTray(int32_t lock) {
  Lock guard(S().mutex);
  Drive* d = ActiveDrive();
  if (!d) return DR_ERROR;
  if (d->image) {
    if (lock) SetError("an image drive has no tray to lock");
    return lock ? DR_ERROR : DR_OK;
  }
  if (!OpenActive()) return DR_ERROR;
  const driver_return_code_t rc = mmc_prevent_allow_medium_removal(S().cdio, false, lock != 0, kMmcTimeoutMs);
  if (rc != DRIVER_OP_SUCCESS) {
    SetError(std::string("the drive ") + d->Name() + " does not " + (lock ? "lock" : "unlock") + " its tray");
    return DR_ERROR;
  }
  return DR_OK;
}

}  // extern "C"
