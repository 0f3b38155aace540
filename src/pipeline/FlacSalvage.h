// Makes a FLAC file whose writing stopped half-way (a failed write) a valid, shorter file: cuts it
// after its last complete frame and sets the stream information to what is left.
#pragma once
#include <string>

// True when the file is valid afterwards.
bool SalvageFlacFile(const std::string& path);
