/*
 * Holds the library's single state object, sends log text to the host's handler, and opens or
 * closes the active drive. OpenActive keeps an open device or image when it was opened for the
 * current active index; otherwise it closes everything, stopping any extraction first, and opens
 * either an image layout with a reader over it or a libcdio device. openedFor ties the open handle
 * to the drive index it belongs to.
 */
#include "DreloState.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <cdio/logging.h>

namespace drelo {

namespace {

// libcdio's own messages go to the host's log, never to the terminal.
void CdioLogHandler(cdio_log_level_t level, const char* message) {
  if (level >= CDIO_LOG_DEBUG) Log("libcdio[%d]: %s", int(level), message ? message : "");
}

struct LogRouting {
  // A namespace-scope object installs the handler when the library loads, before any call into it.
  LogRouting() { cdio_log_set_handler(CdioLogHandler); }
} g_logRouting;

}  // namespace

State& S() {
  static State state;
  return state;
}

void Log(const char* format, ...) {
  State& s = S();
  // Without a host handler nothing is formatted; longer messages are cut to 1023 characters.
  if (!s.logHandler) return;
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  s.logHandler(s.logContext, buf);
}

// Stops at the first NUL or at the array's end, so a name that fills DriveName without a
// terminator still reads whole.
std::string Drive::Name() const { return std::string(params.DriveName, strnlen(params.DriveName, sizeof params.DriveName)); }

DR_DriveParams DefaultParams(const std::string& name) {
  DR_DriveParams p{};
  std::snprintf(p.DriveName, sizeof p.DriveName, "%s", name.c_str());
  p.nSectorsPerRead = 26;
  p.nReadOverlap = 1;
  p.nBlockCompare = 1;
  p.bJitterCorrection = 1;
  p.DriveTable[3] = 1;  // little-endian
  p.DriveTable[4] = 1;  // standard enable mode
  p.nRetries = 3;
  p.bUseCDText = 1;
  return p;
}

Drive* ActiveDrive() {
  State& s = S();
  return s.active >= 0 && s.active < int(s.drives.size()) ? &s.drives[size_t(s.active)] : nullptr;
}

void SetError(const std::string& message) {
  S().lastError = message;
  Log("%s", message.c_str());
}

void CloseActive() {
  State& s = S();
  StopExtraction();
  if (s.cdio) cdio_destroy(s.cdio);
  s.cdio = nullptr;
  // The reader is reset before the layout it was built over.
  s.imageReader.reset();
  s.image.reset();
  s.openedFor = -1;
}

bool OpenActive(bool reread) {
  State& s = S();
  Drive* d = ActiveDrive();
  if (!d) {
    SetError("no drive is selected");
    return false;
  }
  const bool open = s.openedFor == s.active && (d->image ? s.image != nullptr : s.cdio != nullptr);
  // A reread reloads only an image; an open system drive is kept as it is.
  if (open && !(reread && d->image)) return true;
  CloseActive();
  const std::string name = d->Name();
  if (d->image) {
    if (d->trayOpen) {
      SetError("the tray of " + name + " is open");
      return false;
    }
    auto layout = std::make_unique<ImageLayout>();
    std::string error;
    if (!LoadImageLayout(name, *layout, error)) {
      SetError(error);
      return false;
    }
    s.image = std::move(layout);
    s.imageReader = std::make_unique<ImageReader>(*s.image);
  } else {
    s.cdio = cdio_open(name.c_str(), d->driver);
    if (!s.cdio) {
      SetError(DeviceOpenError(name));
      return false;
    }
  }
  s.openedFor = s.active;
  return true;
}

}  // namespace drelo
