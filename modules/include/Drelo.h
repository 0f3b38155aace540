/* The CD reading library: every drive access of the program goes through these operations.
 *
 * Drelo.so implements them over libcdio (system drives and disc-image "drives": cue/bin, cdrdao
 * toc, nrg) and libcdio-paranoia (extraction). A scriptable double for tests exports the same
 * names. Results are 32-bit integers: DR_OK (0) on success, DR_ERROR (1) on failure, unless an
 * operation says otherwise.
 *
 * Usual order: per disc DR_LoadToc, DR_TocTrackCount, DR_TocEntry 0..N, DR_LoadCDText; per track
 * DR_BeginRead, DR_ReadChunk until DR_READ_DONE or abort, DR_EndRead. Samples are 16-bit stereo,
 * little-endian, left first. One extraction at a time.
 */
#ifndef PLYM_DRELO_H
#define PLYM_DRELO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DR_API __attribute__((visibility("default")))

#define DR_OK 0
#define DR_ERROR 1

/* DR_Startup statuses the host reacts to (see LoadDreloLibrary). */
#define DR_STARTUP_ASPI_LOAD_FAILED 8
#define DR_STARTUP_ASPI_MISSING 9
#define DR_STARTUP_NATIVE_UNSUPPORTED 10
#define DR_STARTUP_ASPI_STATUS_FAILED 11
#define DR_STARTUP_TRANSPORT_FAILED 12

/* DR_ReadChunk results. */
#define DR_READ_DATA 0
#define DR_READ_ERROR 1
#define DR_READ_JITTER 3
#define DR_READ_DONE 4

/* DR_TocEntry: bit 2 of the flags marks a data track; track 0xAA is the lead-out. */
#define DR_TOC_FLAG_DATA 0x04
#define DR_TOC_LEADOUT 0xAA

/* DR_PlayStatus values that mean "not playing". */
#define DR_PLAY_COMPLETED 19
#define DR_PLAY_ERROR 20
#define DR_PLAY_NONE 21

/* Transports (stored; both use libcdio here). */
#define DR_TRANSPORT_ASPI 0
#define DR_TRANSPORT_NATIVE 1

/* Sizes. */
#define DR_SECTOR_BYTES 2352
#define DR_CDTEXT_MAX_BYTES 36868 /* 4-byte header + 2048 packs of 18 bytes */
#define DR_DRIVE_NAME_BYTES 256

/* The drive-parameter record: 364 bytes, 32-bit fields at fixed offsets. Bytes the library does
 * not use are returned as they were stored. */
typedef struct DR_DriveParams {
  char DriveName[DR_DRIVE_NAME_BYTES]; /*   0 zero-terminated; an image drive's name is its path */
  int32_t nSectorsPerRead;             /* 256 sectors per DR_ReadChunk */
  int32_t nReadOverlap;                /* 260 */
  int32_t nBlockCompare;               /* 264 */
  int32_t nStartOffset;                /* 268 read offset at the start, in samples */
  int32_t nEndOffset;                  /* 272 read offset at the end, in samples */
  int32_t nSpeed;                      /* 276 */
  int32_t nSpinUpSeconds;              /* 280 */
  int32_t bJitterCorrection;           /* 284 */
  int32_t bSwapChannels;               /* 288 */
  int32_t DriveTable[7];               /* 292..319: type code, read method, command variant, byte
                                          order, enable mode, density code, ATAPI flag */
  uint8_t reserved320[8];              /* 320 */
  int32_t nRetries;                    /* 328 */
  uint8_t reserved332[16];             /* 332 */
  int32_t bLockTray;                   /* 348 */
  int32_t bSecureReading;              /* 352 secure reading on */
  int32_t nSecureMode;                 /* 356 0..3 */
  int32_t bUseCDText;                  /* 360 */
} DR_DriveParams;

#ifdef __cplusplus
static_assert(sizeof(DR_DriveParams) == 364, "drive-parameter record is 364 bytes");
static_assert(offsetof(DR_DriveParams, nSectorsPerRead) == 256, "offset");
static_assert(offsetof(DR_DriveParams, DriveTable) == 292, "offset");
static_assert(offsetof(DR_DriveParams, nRetries) == 328, "offset");
static_assert(offsetof(DR_DriveParams, bLockTray) == 348, "offset");
static_assert(offsetof(DR_DriveParams, bUseCDText) == 360, "offset");
#endif

/* One TOC entry as delivered by DR_TocEntry: 8 bytes. */
typedef struct DR_TocEntryData {
  uint32_t dwStartSector;
  uint8_t btFlags;
  uint8_t btTrack;
  uint8_t reserved[2];
} DR_TocEntryData;

/* Settings writer handed to DR_StoreSettings: one call per key of the library's section. */
typedef void (*DR_SettingWriter)(void* context, const char* section, const char* key, const char* value);
/* Receiver of the library's diagnostic messages (the library never prints to the terminal). */
typedef void (*DR_LogHandler)(void* context, const char* message);

/* Start and stop. DR_Startup reads the library's section of the settings file at `iniPath`. */
DR_API int32_t DR_Startup(const char* iniPath);
DR_API void DR_Shutdown(void);
/* Writes the library's section through `writer`; with a null writer the library rewrites the
 * settings file given to DR_Startup itself. */
DR_API int32_t DR_StoreSettings(DR_SettingWriter writer, void* context);
DR_API void DR_SetLogHandler(DR_LogHandler handler, void* context);
/* Why the last failed operation failed ("disc.cue:12: INDEX lies past the end of a.bin", "no disc
 * in /dev/sr0", ...), copied zero-terminated into `buffer`; returns the message's full length.
 * Optional: a library without it gives no reasons. */
DR_API int32_t DR_LastError(char* buffer, int32_t size);

/* Drives: system drives first, then image drives. */
DR_API int32_t DR_DriveCount(void);
DR_API int32_t DR_SelectDrive(int32_t index);
DR_API int32_t DR_CurrentDrive(void);
/* Adds a disc image (cue, toc, nrg) as a drive and returns its index, or -1. A drive added with
 * `persistent` 0 lives for this run only; 1 keeps it in the settings. An image already listed
 * returns its existing index. */
DR_API int32_t DR_AddImageDrive(const char* path, int32_t persistent);
/* Looks for system drives again (a drive plugged in since start-up is added); returns the drive
 * count. Optional. DR_AddImageDrive given a block device adds or finds that system drive. */
DR_API int32_t DR_RescanDrives(void);
/* Removes an image drive (system drives cannot be removed). */
DR_API int32_t DR_RemoveImageDrive(int32_t index);
/* 1 when the drive at `index` is an image drive. */
DR_API int32_t DR_IsImageDrive(int32_t index);
DR_API int32_t DR_GetDriveParams(DR_DriveParams* params);
DR_API int32_t DR_SetDriveParams(const DR_DriveParams* params);
DR_API int32_t DR_GetDriveKind(void);
DR_API int32_t DR_SetDriveKind(int32_t kind);
DR_API int32_t DR_GetTransport(void);
DR_API int32_t DR_SetTransport(int32_t transport);
DR_API int32_t DR_DriveInfoText(char* buffer, int32_t size);

/* Table of contents of the disc in the active drive. */
DR_API int32_t DR_LoadToc(void);
DR_API int32_t DR_TocTrackCount(void);
DR_API int32_t DR_TocEntry(int32_t index, DR_TocEntryData* entry);
/* The last sector of the track at TOC entry `index` as the disc's layout defines it: an image
 * knows where each track's own sectors end (before a track of the other kind's pregap, or at the
 * lead-out of its session). DR_ERROR when the library knows only the TOC (system drives); the host
 * then derives the end from the TOC. Optional. */
DR_API int32_t DR_TocTrackLastSector(int32_t index, int32_t* lastSector);
/* Raw CD-Text: 4-byte header and 18-byte packs. */
DR_API int32_t DR_LoadCDText(uint8_t* buffer, int32_t size, int32_t* length);

/* Media and tray. */
DR_API int32_t DR_UnitReady(void);
DR_API int32_t DR_IsMediaLoaded(int32_t* state); /* state 0 = disc present */
DR_API int32_t DR_Eject(int32_t open);
DR_API int32_t DR_LockTray(int32_t lock);

/* Extraction of sectors first..last (logical addresses, both included). */
DR_API int32_t DR_BeginRead(int32_t firstSector, int32_t lastSector, int32_t* bufferBytes);
DR_API int32_t DR_ReadChunk(uint8_t* buffer, int32_t* bytes, volatile int32_t* abortFlag);
DR_API int32_t DR_EndRead(void);
DR_API int32_t DR_ReadProgress(void);
DR_API int32_t DR_PeakLevel(void);
DR_API int32_t DR_JitterErrorCount(void);
DR_API int32_t DR_JitterGauge(void);
DR_API int32_t DR_LastJitterRange(int32_t* firstSector, int32_t* lastSector);

/* Analog playback through the drive (system drives only; image drives report DR_PLAY_NONE).
 * DR_PlayPosition: sectors played since the first sector of the last DR_PlaySectors, and the
 * absolute sector the drive is at. */
DR_API int32_t DR_PlaySectors(int32_t firstSector, int32_t lastSector);
DR_API int32_t DR_StopPlay(void);
DR_API int32_t DR_PausePlay(int32_t pause);
DR_API int32_t DR_PlayPosition(int32_t* sectorsPlayed, int32_t* absoluteSector);
DR_API int32_t DR_PlayStatus(void);

#ifdef __cplusplus
}
#endif

#endif
