// A setup from before the installed form had its own settings folder kept everything, the settings
// file and the profiles included, in the data folder. The first start on the XDG folders moves
// those files to the settings folder, once.
#pragma once
#include <string>

#include "core/Paths.h"

namespace plym {

// Moves "Plym Audio CD Ripper.ini" and the "*.prf.ini" profiles from the data folder to the
// settings folder (when the settings folder has no settings file yet) and the AccurateRip copies
// to the cache folder. Folder settings that held the old default output folder ("<data>/my music/")
// are emptied, so they follow the music folder from now on. Nothing happens in portable mode.
// Returns what the user should be told, "" when nothing was moved.
std::string MoveSingleFolderSettings(const AppFolders& folders);

}  // namespace plym
