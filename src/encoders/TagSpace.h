// Room for an ID3 version 2 tag at the start of a new output file, so that tagging the finished
// file does not have to move the audio.
#pragma once
#include <cstdio>
#include <string>

// Creates (truncates) the file for binary writing. When nBytes > 10 it first writes an empty
// ID3v2.3 tag of nBytes bytes in all ("ID3", version 3.0, no flags, the size nBytes - 10 as four
// 7-bit bytes, then zeros) and leaves the file positioned after it. Null when the file cannot be
// created or the tag not written.
FILE* CreateFileWithTagSpace(const std::string& path, int nBytes);
