// The drives the user can choose in the main window: the system's CD drives and the disc images
// opened recently (kept as image drives of the CD reading library, so the settings file remembers
// them and the active one like any drive). Opening an image adds it (or finds it again), keeps
// only the most recent images, selects it and checks that its table of contents can be read.
#pragma once
#include <string>
#include <vector>

class CDreloLibrary;

struct DriveEntry {
  int index = -1;
  std::string path;   // the device or the image file
  std::string label;  // what a list shows: the device, or the image's file name and "(image)"
  bool image = false;
  bool active = false;
};

// Every drive of the library, system drives first, then the images from the newest back.
std::vector<DriveEntry> ListDrives(CDreloLibrary& library);

// Images kept in the drive list; an older one is forgotten when a new one is opened.
inline constexpr int kRecentImages = 8;

// Whether a file name names a disc image the library reads (.cue, .toc, .nrg, any case).
bool IsDiscImageName(const std::string& path);

// Opens a disc image as the active drive, remembered in the settings. Returns its drive index, or
// -1 with the reason in `error` (the previous drive stays active and nothing is added).
int OpenImageDrive(CDreloLibrary& library, const std::string& path, std::string* error);
