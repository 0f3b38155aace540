#include <algorithm>
#include <cctype>

#include "core/Trace.h"
#include "streams/ISndStream.h"
#include "streams/ISndStreamWAV.h"

std::unique_ptr<ISndStream> CreateSndStream(const std::string& fileName) {
  std::string ext = fileName.size() >= 3 ? fileName.substr(fileName.size() - 3) : fileName;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "wav") return std::make_unique<ISndStreamWAV>();
  // The plug-in and WMA readers join here; until then those files have no reader.
  PLYM_TRACE0(TraceModule::ISndStreamWav, "CreateSndStream(%s): no reader for this file type\n", fileName.c_str());
  return nullptr;
}

std::string ReadableFileTypes(const std::string& pluginExtensions) {
  std::string types = pluginExtensions;
  if (!types.empty()) types += ";";
  return types + "OGG;WAV;MP3;MP2;MP1;WMA";
}
