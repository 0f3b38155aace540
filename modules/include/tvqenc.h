/* The TwinVQ encoder interface of tvqenc.so. The library turns frames of float samples into
 * quantisation indexes; the caller packs them into the VQF file. The library keeps one encoder.
 *
 * Order of use: TvqGetVersionID; TvqEncInitialize with the header record; TvqEncGetFrameSize,
 * TvqEncGetNumChannels, TvqEncGetConfInfo, TvqEncGetVectorInfo; per frame TvqEncodeFrame (and
 * TvqEncUpdateVectorInfo before packing a long-window frame); TvqEncTerminate. */
#ifndef PLYM_TVQENC_H
#define PLYM_TVQENC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TVQ_VERSION_TEXT_LENGTH 12
#define TVQ_TEXT_LENGTH 512
#define TVQ_MAX_CHANNELS 2
#define TVQ_MAX_DIVISIONS 64
#define TVQ_MAX_SUBBLOCKS 8
#define TVQ_MAX_ENVELOPE 4
#define TVQ_MAX_LSP_SPLITS 4
#define TVQ_MAX_PITCH_DIVISIONS 8
#define TVQ_MAX_BANDS 8

/* Block types (of a window type). */
#define TVQ_BLOCK_SHORT 0
#define TVQ_BLOCK_MEDIUM 1
#define TVQ_BLOCK_LONG 2
#define TVQ_BLOCK_TYPES 3

/* The header record: what TvqEncInitialize reads and what the file's header chunk is made of. */
typedef struct {
  char identifier[16];  /* the version text, zero-terminated */
  int32_t size;
  int32_t channelMode;  /* 0 mono, 1 stereo */
  int32_t bitRate;      /* kbit/s, all channels */
  int32_t samplingRate; /* kHz */
  int32_t securityLevel;
  char name[TVQ_TEXT_LENGTH];
  char comment[TVQ_TEXT_LENGTH];
  char author[TVQ_TEXT_LENGTH];
  char rights[TVQ_TEXT_LENGTH];
  char file[TVQ_TEXT_LENGTH];
  char extra[TVQ_TEXT_LENGTH];
  int32_t dataSize;
} TvqHeaderInfo;

typedef struct {
  int32_t value;  /* 16 */
} TvqEncSetup;

/* Bit widths and counts of the indexes of a frame. */
typedef struct {
  int32_t windowTypeBits;
  int32_t blockTypeOfWindow[16];          /* the block type of each window type */
  int32_t subBlocks[TVQ_BLOCK_TYPES];     /* sub-blocks of a frame */
  int32_t envelopeCount;                  /* forward envelope indexes per channel and sub-block */
  int32_t envelopeBits;
  int32_t envelopeSwitchBits;
  int32_t gainBits;
  int32_t subGainCount[TVQ_BLOCK_TYPES];  /* sub-gains after each channel's gain */
  int32_t subGainBits;
  int32_t lspBits0, lspBits1;
  int32_t lspSplitCount, lspSplitBits;
  int32_t hasPitch[TVQ_BLOCK_TYPES];
  int32_t pitchDivisions, pitchCodebookBits0, pitchCodebookBits1;
  int32_t pitchBits, pitchGainBits;
  int32_t hasBandExtension[TVQ_BLOCK_TYPES];
  int32_t bands;                          /* band-extension indexes per channel */
  int32_t bandBits;
} TvqConfInfo;

/* The vector divisions of each block type and the widths of their two shape indexes. */
typedef struct {
  int32_t divisions[TVQ_BLOCK_TYPES];
  int32_t bits0[TVQ_BLOCK_TYPES][TVQ_MAX_DIVISIONS];
  int32_t bits1[TVQ_BLOCK_TYPES][TVQ_MAX_DIVISIONS];
} TvqVectorInfo;

/* The indexes of one frame. */
typedef struct {
  int32_t windowType;
  int32_t varBits;  /* what TvqEncUpdateVectorInfo needs for a long-window frame */
  int32_t shape0[TVQ_MAX_DIVISIONS];
  int32_t shape1[TVQ_MAX_DIVISIONS];
  int32_t envelope[TVQ_MAX_CHANNELS][TVQ_MAX_SUBBLOCKS][TVQ_MAX_ENVELOPE];
  int32_t envelopeSwitch[TVQ_MAX_CHANNELS][TVQ_MAX_SUBBLOCKS];
  int32_t gain[TVQ_MAX_CHANNELS];
  int32_t subGain[TVQ_MAX_CHANNELS][TVQ_MAX_SUBBLOCKS];
  int32_t lsp0[TVQ_MAX_CHANNELS];
  int32_t lsp1[TVQ_MAX_CHANNELS];
  int32_t lspSplit[TVQ_MAX_CHANNELS][TVQ_MAX_LSP_SPLITS];
  int32_t pitchCodebook0[TVQ_MAX_PITCH_DIVISIONS];
  int32_t pitchCodebook1[TVQ_MAX_PITCH_DIVISIONS];
  int32_t pitch[TVQ_MAX_CHANNELS];
  int32_t pitchGain[TVQ_MAX_CHANNELS];
  int32_t band[TVQ_MAX_CHANNELS][TVQ_MAX_BANDS];
} TvqIndex;

/* 0 and the version text (12 characters) for version 0. */
typedef int (*TVQ_GETVERSIONID)(int version, char* text);
/* 0 when the encoder is ready. */
typedef int (*TVQ_ENCINITIALIZE)(TvqHeaderInfo* header, TvqEncSetup* setup, TvqIndex* index, int showErrors);
typedef int (*TVQ_ENCGETFRAMESIZE)(void);
typedef int (*TVQ_ENCGETNUMCHANNELS)(void);
typedef void (*TVQ_ENCGETCONFINFO)(TvqConfInfo* conf);
typedef void (*TVQ_ENCGETVECTORINFO)(TvqVectorInfo* vectors);
/* Refreshes the long-window widths for the frame's varBits. */
typedef void (*TVQ_ENCUPDATEVECTORINFO)(int varBits, TvqVectorInfo* vectors);
/* Encodes one frame: frame size samples per channel, channel after channel. */
typedef void (*TVQ_ENCODEFRAME)(float* samples, TvqIndex* index);
typedef void (*TVQ_ENCTERMINATE)(TvqIndex* index);

#ifdef __cplusplus
}
#endif

#endif
