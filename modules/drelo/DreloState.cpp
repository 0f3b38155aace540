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
  LogRouting() { cdio_log_set_handler(CdioLogHandler); }
} g_logRouting;

driver_id_t ImageDriver(const std::string& path) {
  auto endsWith = [&](const char* ext) {
    size_t n = std::strlen(ext);
    return path.size() >= n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
  };
  if (endsWith(".cue")) return DRIVER_BINCUE;
  if (endsWith(".toc")) return DRIVER_CDRDAO;
  if (endsWith(".nrg")) return DRIVER_NRG;
  return DRIVER_UNKNOWN;
}

}  // namespace

State& S() {
  static State state;
  return state;
}

void Log(const char* format, ...) {
  State& s = S();
  if (!s.logHandler) return;
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  s.logHandler(s.logContext, buf);
}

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

void CloseActive() {
  State& s = S();
  StopExtraction();
  if (s.cdio) cdio_destroy(s.cdio);
  s.cdio = nullptr;
  s.openedFor = -1;
}

CdIo_t* OpenActive() {
  State& s = S();
  Drive* d = ActiveDrive();
  if (!d) return nullptr;
  if (s.cdio && s.openedFor == s.active) return s.cdio;
  CloseActive();
  if (d->image && d->trayOpen) return nullptr;
  const std::string name = d->Name();
  s.cdio = cdio_open(name.c_str(), d->image ? ImageDriver(name) : DRIVER_DEVICE);
  if (s.cdio) s.openedFor = s.active;
  else Log("cannot open %s", name.c_str());
  return s.cdio;
}

}  // namespace drelo
