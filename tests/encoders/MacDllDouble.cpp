// A test double of the Monkey's Audio library: stores the PCM it gets in the output file and
// records the calls, so the tests see what the encoder hands over.
#include <cstdio>
#include <string>

#include "MACDll.h"

// APE_EXPORT gives each entry point C linkage and default visibility, so the library that loads
// this shared object can find it by its plain name.
#define APE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// One compression session's record. c_APECompress_Create resets it, so a test reads only the calls
// made since the last encoder object was created.
struct Call {
  // Stays -1 until c_APECompress_Start runs after the last Create.
  int level = -1;
  APE_WAVEFORMAT format{};
  std::string file;
  std::string tag;  // "artist|album|title|comment|genre|year|track|clear|old"
  int finished = 0;
};
Call g_call;
FILE* g_out = nullptr;
// Used only so Create can return an address as the handle; no function reads through it.
int g_handle = 0;
}  // namespace

APE_EXPORT int GetVersionNumber() { return 3970; }
// Reports 0 (compatible) only for exactly APE_INTERFACE_VERSION; any other version gets 1.
APE_EXPORT int GetInterfaceCompatibility(int version, int, void*) { return version == APE_INTERFACE_VERSION ? 0 : 1; }
APE_EXPORT APE_COMPRESS_HANDLE c_APECompress_Create(int* error) {
  if (error) *error = 0;
  g_call = Call{};
  return &g_handle;
}
APE_EXPORT void c_APECompress_Destroy(APE_COMPRESS_HANDLE) {
  // Nulling g_out after closing makes a later AddData return 1 instead of writing to a closed
  // file.
  if (g_out) std::fclose(g_out);
  g_out = nullptr;
}
APE_EXPORT int c_APECompress_Start(APE_COMPRESS_HANDLE, const char* file, const APE_WAVEFORMAT* format, int maxBytes,
                                   int level, const void*, int headerBytes) {
  g_call.level = level;
  g_call.format = *format;
  g_call.file = file;
  g_out = std::fopen(file, "wb");
  // The level, format and file are recorded even when this returns 1. It succeeds only when the
  // file opened, maxBytes is APE_MAX_AUDIO_BYTES and headerBytes is -1.
  return g_out && maxBytes == APE_MAX_AUDIO_BYTES && headerBytes == -1 ? 0 : 1;
}
APE_EXPORT int c_APECompress_AddData(APE_COMPRESS_HANDLE, unsigned char* data, int bytes) {
  // The PCM bytes go to the file unchanged, so the output is the raw input. A short write or no
  // open file gives 1.
  return g_out && std::fwrite(data, 1, size_t(bytes), g_out) == size_t(bytes) ? 0 : 1;
}
APE_EXPORT int c_APECompress_Finish(APE_COMPRESS_HANDLE, unsigned char*, int, int) {
  g_call.finished = 1;
  return 0;
}
APE_EXPORT int TagFileSimple(const char* file, const char* artist, const char* album, const char* title,
                             const char* comment, const char* genre, const char* year, const char* track, int clear,
                             int old) {
  // The fields are joined with "|" in parameter order, then clear and old as decimal numbers, then
  // the file path.
  g_call.tag = std::string(artist) + "|" + album + "|" + title + "|" + comment + "|" + genre + "|" + year + "|" + track +
               "|" + std::to_string(clear) + "|" + std::to_string(old) + "|" + file;
  return 0;
}

APE_EXPORT int MacDoubleLevel() { return g_call.level; }
APE_EXPORT int MacDoubleChannels() { return g_call.format.nChannels; }
// The pointer stays valid only until the next TagFileSimple or Create replaces g_call.
APE_EXPORT const char* MacDoubleTag() { return g_call.tag.c_str(); }
