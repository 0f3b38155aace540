/* The WMA encoder interface exported by WMA8Connect.so: settings for the next compression object,
 * compression objects that take blocks of 16-bit PCM and write a Windows Media audio file, and tag
 * elements set on a finished file. */
#ifndef PLYM_WMA8CONNECT_H
#define PLYM_WMA8CONNECT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status values of the compression calls. */
#define WMA_OK 0
#define WMA_FILE_ERROR 1   /* the output file could not be opened or written */
#define WMA_MEMORY_ERROR 2
#define WMA_CODEC_ERROR 3  /* the codec could not be opened or failed */

typedef struct {
  uint16_t wFormatTag;      /* 1: PCM */
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;  /* 16 */
  uint16_t cbSize;          /* 0 */
} WMA_WAVEFORMAT;

typedef void* WMA_HANDLE;

/* Settings used by the next CreateNewCompressionObject: kbit/s, stereo (non-zero) or mono, the
 * sample rate, digital rights management (not supported: the files are always unprotected).
 * Returns 1. */
typedef int (*WMA_SETSETTINGS)(int bitrateKbps, int stereo, int sampleRate, int drm);
/* Creates the output file and a compression object for PCM of `format`; *status tells why when
 * the result is null. */
typedef WMA_HANDLE (*WMA_CREATENEWCOMPRESSIONOBJECT)(const char* fileName, int* status, const WMA_WAVEFORMAT* format);
/* Compresses `bytes` bytes of PCM; with `last` set the stream ends and the file is completed. */
typedef void (*WMA_ANEWDATABLOCKARRIVED)(WMA_HANDLE handle, const void* data, uint32_t bytes, int last, int* status);
/* Frees the object; a file whose last block never arrived is left incomplete. */
typedef void (*WMA_DELETECOMPRESSIONOBJECT)(WMA_HANDLE handle);
/* Sets one tag element ("ARTIST", "TITLE", "ALBUM", "Comment", "YEAR", "GENRE", "TRACK" counted
 * from 0, "ENCODEDBY", or an attribute name such as "WM/AlbumCoverURL") of a finished file; an
 * empty value sets nothing. Returns 1, or 0 when the file cannot be tagged. */
typedef int (*WMA_SETIDTAGELEMENT)(const char* fileName, const char* element, const char* value);
/* "wma" */
typedef const char* (*WMA_GETEXTENSIONYOUCREATE)(void);

#ifdef __cplusplus
}
#endif

#endif
