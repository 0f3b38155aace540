// What plym-cli drive-settings and autodetect share.
#pragma once
#include "app/cli/CliCommand.h"

// Loads the CD reading library and selects the drive of --drive (the active one when empty). A disc
// image named there is kept as a drive, so settings made for it stay. Returns 0, or an exit status
// after printing the reason.
int CliSelectKeptDrive(const CliContext& ctx);
