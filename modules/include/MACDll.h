/* The Monkey's Audio compressor interface of MACDll.so as the encoder calls it. No library with it
 * exists on this platform; the encoder reports itself unavailable until one is installed. */
#ifndef PLYM_MACDLL_H
#define PLYM_MACDLL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* APE_COMPRESS_HANDLE;

typedef struct {
  uint16_t wFormatTag;      /* 1: PCM */
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
} APE_WAVEFORMAT;

/* The interface version the encoder is written for. */
#define APE_INTERFACE_VERSION 3970
#define APE_MAX_AUDIO_BYTES 0x7FFFFFFF

typedef int (*APE_GETVERSIONNUMBER)(void);
/* 0 when the library speaks `version`. */
typedef int (*APE_GETINTERFACECOMPATIBILITY)(int version, int displayWarning, void* parentWindow);
typedef APE_COMPRESS_HANDLE (*APE_COMPRESS_CREATE)(int* errorCode);
typedef void (*APE_COMPRESS_DESTROY)(APE_COMPRESS_HANDLE handle);
/* 0 on success; level 1000 (fast) .. 4000 (extra high). */
typedef int (*APE_COMPRESS_START)(APE_COMPRESS_HANDLE handle, const char* outputFile, const APE_WAVEFORMAT* format,
                                  int maxAudioBytes, int compressionLevel, const void* headerData, int headerBytes);
typedef int (*APE_COMPRESS_ADDDATA)(APE_COMPRESS_HANDLE handle, unsigned char* data, int bytes);
typedef int (*APE_COMPRESS_FINISH)(APE_COMPRESS_HANDLE handle, unsigned char* terminatingData, int terminatingBytes,
                                   int wavTerminatingBytes);
/* Tags a finished file: an APE tag, or an ID3 version 1 tag when useOldID3 is set. */
typedef int (*APE_TAGFILESIMPLE)(const char* file, const char* artist, const char* album, const char* title,
                                 const char* comment, const char* genre, const char* year, const char* track,
                                 int clearFirst, int useOldID3);

#ifdef __cplusplus
}
#endif

#endif
