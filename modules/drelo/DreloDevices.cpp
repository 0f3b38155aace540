// The system's CD drives: found at start-up and again when asked (a drive plugged in later
// appears), named by their block device, and explained when they cannot be opened.
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "DreloState.h"

namespace drelo {

namespace {

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool Listed(const std::string& device) {
  const std::string canonical = Canonical(device);
  for (const Drive& d : S().drives)
    if (!d.image && Canonical(d.Name()) == canonical) return true;
  return false;
}

void AddSystemDrive(const std::string& device, driver_id_t driver = DRIVER_DEVICE) {
  Drive drive;
  drive.params = DefaultParams(device);
  drive.driver = driver;
  // System drives come before image drives.
  auto& drives = S().drives;
  auto at = drives.begin();
  while (at != drives.end() && !at->image) ++at;
  const int index = int(at - drives.begin());
  drives.insert(at, drive);
  if (S().active >= index) ++S().active;
  if (S().openedFor >= index) ++S().openedFor;
}

}  // namespace

bool IsBlockDevice(const std::string& path, std::string* canonical) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  if (canonical) *canonical = Canonical(path);
  return true;
}

void ScanSystemDrives() {
  // The drives libcdio recognises (it opens each, so it lists only drives we may use) ...
  if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
    for (char** d = devices; *d; ++d)
      if (!Listed(*d)) AddSystemDrive(*d);
    cdio_free_device_list(devices);
  }
  // ... and the optical drives it skipped, so a drive without access rights is named, not hidden.
  glob_t found{};
  if (::glob("/dev/sr[0-9]*", 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i)
      if (IsBlockDevice(found.gl_pathv[i]) && !Listed(found.gl_pathv[i])) AddSystemDrive(found.gl_pathv[i]);
  }
  globfree(&found);
  // Cue sheets that stand in for drives, so the drive code paths (paranoia, byte order, request
  // sizes) run against libcdio's image driver in tests.
  if (const char* test = std::getenv("PLYM_DRELO_TEST_DRIVES")) {
    std::string list = test;
    for (size_t pos = 0; pos <= list.size();) {
      size_t colon = list.find(':', pos);
      if (colon == std::string::npos) colon = list.size();
      const std::string cue = list.substr(pos, colon - pos);
      if (!cue.empty() && !Listed(cue)) AddSystemDrive(cue, DRIVER_BINCUE);
      pos = colon + 1;
    }
  }
}

int SystemDriveFor(const std::string& path) {
  const std::string canonical = Canonical(path);
  auto& drives = S().drives;
  for (size_t i = 0; i < drives.size(); ++i)
    if (!drives[i].image && Canonical(drives[i].Name()) == canonical) return int(i);
  AddSystemDrive(path);
  for (size_t i = 0; i < drives.size(); ++i)
    if (!drives[i].image && drives[i].Name() == path) return int(i);
  return -1;
}

std::string DeviceOpenError(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return "cannot use " + device + " as a CD drive";
  }
  const int error = errno;
  if (error == EACCES || error == EPERM)
    return "cannot open " + device + ": permission denied; add your user to the group that owns it (usually "
           "'cdrom': sudo usermod -aG cdrom $USER) and log in again";
  if (error == ENOMEDIUM) return "no disc in " + device;
  return "cannot open " + device + ": " + std::strerror(error);
}

}  // namespace drelo

extern "C" {

int32_t DR_RescanDrives(void) {
  std::lock_guard<std::mutex> lock(drelo::S().mutex);
  drelo::ScanSystemDrives();
  return int32_t(drelo::S().drives.size());
}

}  // extern "C"
