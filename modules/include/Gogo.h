/* The MPGE encoder interface exported by Gogo.so: one MP3 encoder per loaded library, configured by
 * numbered calls, fed by a supplier function that the library calls for the samples of each frame.
 *
 * Order of use: MPGE_initializeWork; MPGE_setConfigure calls; MPGE_detectConfigure; one
 * MPGE_processFrame per frame of input; MPGE_closeCoder (flushes and closes the output file);
 * MPGE_endCoder (frees the encoder; the library may then be used again). */
#ifndef PLYM_GOGO_H
#define PLYM_GOGO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned long MERET;
typedef unsigned long UPARAM;

/* Results. */
#define ME_NOERR 0
#define ME_PARAMERROR 1    /* a configuration the encoder cannot take */
#define ME_NOMEMORY 2
#define ME_WRITEERROR 3    /* the output file could not be created or written */
#define ME_BUSY 4          /* another encoder of this library is running */
#define ME_SEQUENCE 5      /* a call out of order */
#define ME_NOFPU 12        /* no floating-point unit */

/* MPGE_setConfigure modes: (mode, value 1, value 2). */
#define MC_INPUTFILE 1     /* value 1 MC_INPDEV_USERFUNC, value 2 a pointer to MCP_INPDEV_USERFUNC */
#define MC_OUTPUTFILE 2    /* value 1 MC_OUTDEV_FILE, value 2 the file name (const char*) */
#define MC_ENCODEMODE 3    /* MC_MODE_... */
#define MC_BITRATE 4       /* kbit/s (the VBR minimum when MC_VBR is set) */
#define MC_INPFREQ 5       /* Hz of the input */
#define MC_OUTFREQ 6       /* Hz of the output */
#define MC_USEPSY 8        /* psycho-acoustic model on (1) or off (0) */
#define MC_USELPF16 9      /* low-pass filter for low bit rates on (1) or off (0) */
#define MC_USEMMX 10       /* processor units: (value 1) 1 to use them; the library decides */
#define MC_USE3DNOW 11
#define MC_USESSE 12
#define MC_USEE3DNOW 13
#define MC_VBR 18          /* variable bit rate at quality value 1, 0 (best) .. 9 */
#define MC_EMPHASIS 22     /* de-emphasis flag of the frames, 0 none */

#define MC_INPDEV_USERFUNC 2
#define MC_OUTDEV_FILE 0

#define MC_MODE_MONO 0
#define MC_MODE_STEREO 1
#define MC_MODE_JOINT 2
#define MC_MODE_MSSTEREO 3

/* MPGE_getUnitStates flags. */
#define MU_tMMX 0x2
#define MU_t3DN 0x4
#define MU_tSSE 0x8
#define MU_tSSE2 0x20

/* Fills `buffer` with `length` bytes of 16-bit little-endian samples (channels interleaved);
 * returns 0, or non-zero when no input is left. */
typedef int (*MPGE_USERFUNC)(void* buffer, unsigned long length);

typedef struct {
  MPGE_USERFUNC pUserFunc;
  int32_t nSize;     /* bytes of input in all, -1 when unknown */
  int32_t nBit;      /* 16 */
  int32_t nFreq;     /* Hz */
  int32_t nChn;      /* 1 or 2 */
} MCP_INPDEV_USERFUNC;

/* Samples per channel taken by one MPGE_processFrame. */
#define MPGE_FRAME_SAMPLES 1152

typedef MERET (*MPGE_INITIALIZEWORK)(void);
typedef MERET (*MPGE_SETCONFIGURE)(UPARAM mode, UPARAM value1, UPARAM value2);
typedef MERET (*MPGE_GETCONFIGURE)(UPARAM mode, void* value);
typedef MERET (*MPGE_DETECTCONFIGURE)(void);
typedef MERET (*MPGE_PROCESSFRAME)(void);
typedef MERET (*MPGE_CLOSECODER)(void);
typedef MERET (*MPGE_ENDCODER)(void);
/* `text` receives a version text of at most 259 characters and its terminator. */
typedef MERET (*MPGE_GETVERSION)(unsigned long* code, char* text);
typedef MERET (*MPGE_GETUNITSTATES)(unsigned long* units);

#ifdef __cplusplus
}
#endif

#endif
