// --drive handling shared by the commands that use the CD reading library: load the library,
// select the drive by index or by disc-image path (added as an image drive for this run), and read
// the disc's TOC into an album record.
#pragma once
#include <string>

#include "app/cli/CliCommand.h"

class CDInfo;

// Loads the CD reading library when needed. Returns 0, or an exit status after printing the reason.
int CliLoadLibrary();

// Loads the library and selects the drive named by --drive (the active drive when empty).
// Returns 0, or an exit status after printing the reason.
int CliSelectDrive(const CliContext& ctx);

// CliSelectDrive, then the TOC into `info`. Returns 0, or an exit status after printing the reason.
int CliReadToc(const CliContext& ctx, CDInfo& info);
