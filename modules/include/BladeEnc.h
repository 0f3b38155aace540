/* The Blade encoder interface: the C interface of the MPEG audio encoder modules lame_enc.so,
 * BladeEnc.so and MP2Enc.so. The records are byte-packed little-endian layouts; their sizes and
 * offsets are part of the interface and are checked at compile time below. */
#ifndef PLYM_BLADEENC_H
#define PLYM_BLADEENC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BLADE_EXPORT __attribute__((visibility("default")))

/* Results. beInitStream: 0 success, -1 the bit rate does not fit the sample rate, -2 (or any
 * other non-zero value) an input stream the encoder cannot take. The others: 0 success, 1 failure. */
typedef int32_t BE_ERR;
#define BE_ERR_SUCCESSFUL 0
#define BE_ERR_FAILED 1
#define BE_ERR_BITRATE_MISMATCH (-1)
#define BE_ERR_INVALID_STREAM (-2)

/* Configuration kinds (first field of the record). */
#define BE_CONFIG_MP3 0
#define BE_CONFIG_LAME 256

/* Channel modes. */
#define BE_MP3_MODE_STEREO 0
#define BE_MP3_MODE_JSTEREO 1
#define BE_MP3_MODE_DUALCHANNEL 2
#define BE_MP3_MODE_MONO 3

/* MPEG versions in the LAME form. */
#define BE_MPEG2 0
#define BE_MPEG1 1

/* VBR methods in the LAME form. */
#define BE_VBR_METHOD_NONE (-1)
#define BE_VBR_METHOD_DEFAULT 0
#define BE_VBR_METHOD_OLD 1
#define BE_VBR_METHOD_NEW 2
#define BE_VBR_METHOD_MTRH 3
#define BE_VBR_METHOD_ABR 4

/* Quality presets in the LAME form. */
#define BE_PRESET_NORMAL 0
#define BE_PRESET_LOW 1
#define BE_PRESET_HIGH 2
#define BE_PRESET_VOICE 3
#define BE_PRESET_R3MIX 4
#define BE_PRESET_VERYHIGH 5
#define BE_PRESET_STANDARD 6
#define BE_PRESET_FAST_STANDARD 7
#define BE_PRESET_EXTREME 8
#define BE_PRESET_FAST_EXTREME 9
#define BE_PRESET_INSANE 10
#define BE_PRESET_ABR 11
#define BE_PRESET_CBR 12
#define BE_PRESET_MEDIUM 13
#define BE_PRESET_FAST_MEDIUM 14

#define BE_CONFIG_SIZE 331
#define BE_LAME_STRUCT_VERSION 1

#pragma pack(push, 1)

/* The MP3 form (Blade and MPEG Layer II encoders). */
typedef struct {
  uint32_t dwSampleRate; /* 4 */
  uint8_t byMode;        /* 8 */
  uint16_t wBitrate;     /* 9, kbit/s */
  int32_t bPrivate;      /* 11 */
  int32_t bCRC;          /* 15, the encoder's packed option word for MP2 */
  int32_t bCopyright;    /* 19 */
  int32_t bOriginal;     /* 23 */
} BE_CONFIG_FORM_MP3;

/* The LAME form. */
typedef struct {
  uint32_t dwStructVersion; /* 4 */
  uint32_t dwStructSize;    /* 8 */
  uint32_t dwSampleRate;    /* 12 */
  uint32_t dwReSampleRate;  /* 16, 0: the encoder chooses */
  int32_t nMode;            /* 20 */
  uint32_t dwBitrate;       /* 24, kbit/s; the minimum in VBR */
  uint32_t dwMaxBitrate;    /* 28 */
  int32_t nPreset;          /* 32 */
  uint32_t dwMpegVersion;   /* 36 */
  uint32_t dwPsyModel;      /* 40 */
  uint32_t dwEmphasis;      /* 44 */
  int32_t bPrivate;         /* 48 */
  int32_t bCRC;             /* 52 */
  int32_t bCopyright;       /* 56 */
  int32_t bOriginal;        /* 60 */
  int32_t bWriteVBRHeader;  /* 64 */
  int32_t bEnableVBR;       /* 68 */
  int32_t nVBRQuality;      /* 72 */
  uint32_t dwVbrAbr_bps;    /* 76 */
  int32_t nVbrMethod;       /* 80 */
  int32_t bNoRes;           /* 84 */
  int32_t bStrictIso;       /* 88 */
  uint16_t nQuality;        /* 92 */
  uint8_t btReserved[BE_CONFIG_SIZE - 94];
} BE_CONFIG_FORM_LAME;

typedef struct {
  uint32_t dwConfig; /* BE_CONFIG_MP3 or BE_CONFIG_LAME */
  union {
    BE_CONFIG_FORM_MP3 mp3;
    BE_CONFIG_FORM_LAME lame;
  } format;
} BE_CONFIG;

typedef struct {
  uint8_t byDLLMajorVersion;
  uint8_t byDLLMinorVersion;
  uint8_t byMajorVersion; /* engine */
  uint8_t byMinorVersion;
  uint8_t byDay; /* release date */
  uint8_t byMonth;
  uint16_t wYear;
  char zHomepage[129];
  uint8_t byAlphaLevel;
  uint8_t byBetaLevel;
  uint8_t byMMXEnabled;
  uint8_t btReserved[125];
} BE_VERSION;

#pragma pack(pop)

typedef void* HBE_STREAM;

/* The entry points, resolved by name. A sample count counts 16-bit values (both channels). */
typedef BE_ERR (*BEINITSTREAM)(BE_CONFIG* config, uint32_t* samplesPerCall, uint32_t* outBufferSize,
                               HBE_STREAM* stream);
typedef BE_ERR (*BEENCODECHUNK)(HBE_STREAM stream, uint32_t samples, int16_t* input, uint8_t* output,
                                uint32_t* outBytes);
typedef BE_ERR (*BEDEINITSTREAM)(HBE_STREAM stream, uint8_t* output, uint32_t* outBytes);
typedef BE_ERR (*BECLOSESTREAM)(HBE_STREAM stream);
typedef void (*BEVERSION)(BE_VERSION* version);
typedef BE_ERR (*BEWRITEVBRHEADER)(const char* fileName);

#define TEXT_BEINITSTREAM "beInitStream"
#define TEXT_BEENCODECHUNK "beEncodeChunk"
#define TEXT_BEDEINITSTREAM "beDeinitStream"
#define TEXT_BECLOSESTREAM "beCloseStream"
#define TEXT_BEVERSION "beVersion"
#define TEXT_BEWRITEVBRHEADER "beWriteVBRHeader"

#ifdef __cplusplus
}
static_assert(sizeof(BE_CONFIG) == BE_CONFIG_SIZE, "configuration record size");
static_assert(offsetof(BE_CONFIG, format.mp3.bCRC) == 15, "MP3 form layout");
static_assert(offsetof(BE_CONFIG, format.mp3.bOriginal) == 23, "MP3 form layout");
static_assert(offsetof(BE_CONFIG, format.lame.dwSampleRate) == 12, "LAME form layout");
static_assert(offsetof(BE_CONFIG, format.lame.nVbrMethod) == 80, "LAME form layout");
static_assert(offsetof(BE_CONFIG, format.lame.nQuality) == 92, "LAME form layout");
#endif

#endif /* PLYM_BLADEENC_H */
