/*
 * Works on a CDreloLibrary's drive list. ListDrives orders entries for display, and
 * IsDiscImageName filters files by extension. OpenImageDrive resolves the path and re-adds the
 * image as a drive. It selects the image, checks its table of contents and trims older images to
 * kRecentImages. It finds the image again by name because removals shift indexes, and on failure
 * it reselects the previous drive by name.
 */
#include "models/DriveChoice.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "disc/DreloLibrary.h"

namespace {

std::string FileNameOfPath(const std::string& path) {
  // A path without a slash is its own file name.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<DriveEntry> ListDrives(CDreloLibrary& lib) {
  std::vector<DriveEntry> drives, images;
  if (!lib.IsLoaded()) return drives;
  const int count = lib.DriveCount();
  const int active = lib.CurrentDrive();
  for (int i = 0; i < count; ++i) {
    DriveEntry e;
    e.index = i;
    e.path = lib.DriveName(i);
    e.image = lib.IsImageDrive(i);
    e.active = i == active;
    e.label = e.image ? FileNameOfPath(e.path) + " (image)" : e.path;
    (e.image ? images : drives).push_back(e);
  }
  // The library appends new images: the newest last.
  drives.insert(drives.end(), images.rbegin(), images.rend());
  // Images are appended in reverse order: library drives [dev, img1, img2] are listed as dev,
  // img2, img1. Each entry keeps its library index.
  return drives;
}

bool IsDiscImageName(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A dot followed by a slash lies in a folder name, so "/a.b/c" has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == "cue" || ext == "toc" || ext == "nrg";
}

int OpenImageDrive(CDreloLibrary& lib, const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  if (!lib.IsLoaded()) return fail("The CD reading library is not loaded.");
  char resolved[PATH_MAX];
  // The resolved absolute path lets the same image, opened under another path, match its existing
  // entry by name.
  if (!realpath(path.c_str(), resolved)) return fail(path + ": " + std::strerror(errno));
  struct stat st {};
  if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return fail(path + ": not a disc image file");
  const std::string full = resolved;

  // The previous drive is kept by name, not by index, because adding and removing images shifts
  // indexes.
  const std::string previous = lib.CurrentDrive() >= 0 ? lib.DriveName(lib.CurrentDrive()) : std::string();
  auto selectPrevious = [&] {
    for (int i = 0; i < lib.DriveCount(); ++i)
      if (lib.DriveName(i) == previous) lib.SelectDrive(i);
  };
  // An image opened again moves to the newest place.
  for (int i = 0; i < lib.DriveCount(); ++i)
    if (lib.IsImageDrive(i) && lib.DriveName(i) == full) {
      lib.RemoveImageDrive(i);
      break;
    }
  const int index = lib.AddImageDrive(full, true);
  if (index < 0 || lib.SelectDrive(index) != DR_OK) {
    selectPrevious();
    return fail(full + ": cannot be used as a drive");
  }
  // The image must hold an audio disc: a file the library cannot read is not kept.
  if (lib.LoadToc() != DR_OK || lib.TocTrackCount() <= 0) {
    std::string why = lib.LastError();
    lib.RemoveImageDrive(index);
    selectPrevious();
    return fail("The disc image " + full + " cannot be read" + (why.empty() ? "." : ": " + why));
  }
  // Only the most recent images stay: forget the oldest ones but the one just opened.
  int images = 0;
  for (int i = 0; i < lib.DriveCount(); ++i) images += lib.IsImageDrive(i) ? 1 : 0;
  // After a removal, i stays put because the next drive moves into index i. The oldest images
  // other than the new one go first until kRecentImages remain.
  for (int i = 0; i < lib.DriveCount() && images > kRecentImages;) {
    if (lib.IsImageDrive(i) && lib.DriveName(i) != full) {
      lib.RemoveImageDrive(i);
      --images;
    } else {
      ++i;
    }
  }
  // Re-found after removals moved the indexes.
  for (int i = 0; i < lib.DriveCount(); ++i)
    if (lib.IsImageDrive(i) && lib.DriveName(i) == full) {
      lib.SelectDrive(i);
      return i;
    }
  return fail(full + ": cannot be used as a drive");
}
