// A Blade-interface module for tests: it encodes nothing and records what the host hands it, so a
// test can check the configuration record byte by byte and the samples of each call. Built in
// variants without beVersion / beWriteVBRHeader for the hosts' fallbacks.
#include <cstring>
#include <string>
#include <vector>

#include "BladeEnc.h"

namespace {
uint8_t g_config[BE_CONFIG_SIZE];
std::vector<int16_t> g_lastChunk;
uint32_t g_totalValues = 0;
std::string g_vbrHeaderFile;
int g_stream;
}  // namespace

extern "C" {

BLADE_EXPORT BE_ERR beInitStream(BE_CONFIG* config, uint32_t* samples, uint32_t* bufferSize, HBE_STREAM* stream) {
  memcpy(g_config, config, BE_CONFIG_SIZE);
  g_totalValues = 0;
  g_lastChunk.clear();
  const int mode = config->dwConfig == BE_CONFIG_LAME ? config->format.lame.nMode : config->format.mp3.byMode;
  *samples = mode == BE_MP3_MODE_MONO ? 1152 : 2304;
  *bufferSize = 8640;
  *stream = &g_stream;
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beEncodeChunk(HBE_STREAM, uint32_t samples, int16_t* input, uint8_t* output, uint32_t* bytes) {
  g_lastChunk.assign(input, input + samples);
  g_totalValues += samples;
  output[0] = 0x55;  // one byte per call, so the file shows how many calls there were
  *bytes = 1;
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beDeinitStream(HBE_STREAM, uint8_t*, uint32_t* bytes) {
  *bytes = 0;
  return BE_ERR_SUCCESSFUL;
}

BLADE_EXPORT BE_ERR beCloseStream(HBE_STREAM) { return BE_ERR_SUCCESSFUL; }

#ifndef PROBE_NO_VERSION
BLADE_EXPORT void beVersion(BE_VERSION* v) {
  memset(v, 0, sizeof *v);
  v->byDLLMajorVersion = 1;
  v->byDLLMinorVersion = 2;
  v->byMajorVersion = 3;
  v->byMinorVersion = 4;
  v->byBetaLevel = 5;
  v->byMMXEnabled = 1;
}
#endif

#ifndef PROBE_NO_VBR_HEADER
BLADE_EXPORT BE_ERR beWriteVBRHeader(const char* fileName) {
  g_vbrHeaderFile = fileName;
  return BE_ERR_SUCCESSFUL;
}
#endif

// What the test reads back.
BLADE_EXPORT const uint8_t* probe_config() { return g_config; }
BLADE_EXPORT const int16_t* probe_last_chunk(uint32_t* n) {
  *n = uint32_t(g_lastChunk.size());
  return g_lastChunk.data();
}
BLADE_EXPORT uint32_t probe_total_values() { return g_totalValues; }
BLADE_EXPORT const char* probe_vbr_header_file() { return g_vbrHeaderFile.c_str(); }
}
