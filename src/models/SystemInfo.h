// The system information box: the operating system, the CD reading library and the drive, the
// versions of the libraries the program works with, and the identifiers of the disc in the drive.
#pragma once
#include <string>
#include <utility>
#include <vector>

class CDInfo;

using InfoLines = std::vector<std::pair<std::string, std::string>>;

// `album` may be null (no disc).
InfoLines SystemInformation(const CDInfo* album);
// The lines as plain text ("Label: value" a line), for the clipboard.
std::string InfoLinesText(const InfoLines& lines);
