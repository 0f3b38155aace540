/*
 * Helpers that commands use to load the CD reading library, pick the drive named by --drive (a
 * drive index or an image file), and read the disc's table of contents. Each returns 0 on success,
 * or else the first non-zero status after printing a message.
 */
#include "app/cli/CliDrive.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Paths.h"
#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "models/AppStartup.h"

namespace {

// At most five digits, so atoi cannot overflow: "3" is an index, while "3a" or "image.cue" is
// treated as a path.
bool IsIndex(const std::string& s) {
  return !s.empty() && s.size() < 6 && s.find_first_not_of("0123456789") == std::string::npos;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "plym-cli: %s\n", message.c_str());
  return 1;
}

}  // namespace

int CliLoadLibrary() {
  return CliApp().EnsureCdLibrary() ? 0 : Fail("the CD reading library could not be loaded");
}

int CliSelectDrive(const CliContext& ctx) {
  if (int rc = CliLoadLibrary()) return rc;
  CDreloLibrary& lib = DreloLib();
  const std::string& drive = ctx.drive;
  // Without --drive nothing is selected, and the library's current drive is kept.
  if (drive.empty()) {
    if (lib.DriveCount() == 0) return Fail("no CD drive found; use --drive IMAGE.cue to read a disc image");
    return 0;
  }
  int index = -1;
  if (IsIndex(drive)) {
    index = std::atoi(drive.c_str());
    if (index >= lib.DriveCount())
      return Fail("no drive " + drive + " (there are " + std::to_string(lib.DriveCount()) + ")");
  } else {
    if (!plym::FileExists(drive)) return Fail("cannot open " + drive + ": " + std::strerror(ENOENT));
    char resolved[PATH_MAX];
    // The path is made absolute when realpath succeeds; otherwise the name is used as typed.
    std::string path = realpath(drive.c_str(), resolved) ? std::string(resolved) : drive;
    index = lib.AddImageDrive(path, false);
    if (index < 0) return Fail("cannot use " + drive + " as a drive");
  }
  if (lib.SelectDrive(index) != DR_OK) return Fail("cannot select drive " + drive);
  return 0;
}

int CliReadToc(const CliContext& ctx, CDInfo& info) {
  if (int rc = CliSelectDrive(ctx)) return rc;
  if (info.ReadToc() != DR_OK || info.GetNumTracks() <= 0) {
    std::string name = DreloLib().DriveName(DreloLib().CurrentDrive());
    const std::string why = DreloLib().LastError();
    return Fail("no readable disc in " + name + (why.empty() ? "" : ": " + why));
  }
  return 0;
}
