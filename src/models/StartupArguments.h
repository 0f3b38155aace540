// The desktop program's command line. Switches start with "-" or "--"; "/" starts a switch only
// when the rest is PLAY, AUTORIP, ADD or REGISTER (any case), so absolute paths stay file names.
// Every other argument is a file; the files are kept in order and also joined with "?".
#pragma once
#include <string>
#include <vector>

struct StartupArguments {
  bool play = false;      // PLAY: the media player process
  bool autoRip = false;   // AUTORIP: rip a newly read disc
  bool add = false;       // ADD: hand the files to a running player
  bool help = false;      // --help
  bool version = false;   // --version
  std::string home;       // --home DIR: the portable folder
  std::string drive;      // --drive N|PATH: the drive (or disc image) to use
  std::vector<std::string> files;
  std::vector<std::string> ignored;  // switches we do not know (ignored, as the old program did)

  // The files joined with "?" between them.
  std::string JoinedFiles() const;
};

// An audio CD as the desktop names it when it offers the program for one ("cdda://sr0", or the
// mounted form ".../gvfs/cdda:host=sr0") becomes --drive /dev/sr0 (when no --drive is given).
StartupArguments ParseStartupArguments(const std::vector<std::string>& args);
// The device of such a name, "" for any other argument.
std::string AudioCdDevice(const std::string& arg);

// Splits a "?"-joined file list (as a second instance forwards it).
std::vector<std::string> SplitJoinedFiles(const std::string& joined);

// The usage text of --help.
const char* StartupUsage();
