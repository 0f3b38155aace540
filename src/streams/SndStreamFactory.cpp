/*
 * Picks a decoder stream by the last three characters of a file name, compared case-insensitively,
 * and builds the list of readable types.
 */
#include <algorithm>
#include <cctype>

#include "streams/ISndStream.h"
#include "streams/ISndStreamWAV.h"
#include "streams/ISndStreamWMA.h"
#include "streams/ISndStreamWinAmp.h"
#include "streams/WinampPluginHost.h"

std::unique_ptr<ISndStream> CreateSndStream(const std::string& fileName) {
  // "Song.WAV" gives "wav". "x.flac" gives "lac" and falls to the plug-in stream. Names shorter
  // than 3 characters are compared whole.
  std::string ext = fileName.size() >= 3 ? fileName.substr(fileName.size() - 3) : fileName;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "wav") return std::make_unique<ISndStreamWAV>();
  if (ext == "wma") return std::make_unique<ISndStreamWMA>();
  return std::make_unique<ISndStreamWinAmp>();  // mp3, mp2 and everything else
}

std::string ReadableFileTypes(const std::string& pluginExtensions) {
  std::string types = pluginExtensions;
  // The ";" goes in only when plug-ins add types, so the list never starts with one.
  if (!types.empty()) types += ";";
  return types + "OGG;WAV;MP3;MP2;MP1;WMA";
}

std::string ReadableFileTypes() { return ReadableFileTypes(WinampPlugins().AcceptedExtensions()); }
