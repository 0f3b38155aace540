// The program's side of the CD reading library: loads Drelo.so (or the file named by $PLYM_DRELO)
// at run time and calls its DR_* operations. One process-wide instance, reached through
// DreloLib(); a missing library makes every call report failure, so the program runs without
// disc access.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Drelo.h"

class CIniFile;

// The operations of the library, in one list so the loader and the wrapper stay in step.
#define PLYM_DRELO_OPERATIONS(X)                                                             \
  X(DR_Startup) X(DR_Shutdown) X(DR_StoreSettings) X(DR_SetLogHandler) X(DR_DriveCount)      \
  X(DR_SelectDrive) X(DR_CurrentDrive) X(DR_AddImageDrive) X(DR_RemoveImageDrive)             \
  X(DR_IsImageDrive) X(DR_GetDriveParams) X(DR_SetDriveParams) X(DR_GetDriveKind)             \
  X(DR_SetDriveKind) X(DR_GetTransport) X(DR_SetTransport) X(DR_DriveInfoText) X(DR_LoadToc)  \
  X(DR_TocTrackCount) X(DR_TocEntry) X(DR_LoadCDText) X(DR_UnitReady) X(DR_IsMediaLoaded)     \
  X(DR_Eject) X(DR_LockTray) X(DR_BeginRead) X(DR_ReadChunk) X(DR_EndRead) X(DR_ReadProgress) \
  X(DR_PeakLevel) X(DR_JitterErrorCount) X(DR_JitterGauge) X(DR_LastJitterRange)              \
  X(DR_PlaySectors) X(DR_StopPlay) X(DR_PausePlay) X(DR_PlayPosition) X(DR_PlayStatus)

class CDreloLibrary {
 public:
  CDreloLibrary() = default;
  ~CDreloLibrary();
  CDreloLibrary(const CDreloLibrary&) = delete;
  CDreloLibrary& operator=(const CDreloLibrary&) = delete;

  // Opens the library file; false (with the reason in `Error()`) when it cannot be loaded or
  // lacks an operation.
  bool Load(const std::string& path);
  void Unload();
  bool IsLoaded() const { return m_handle != nullptr; }
  const std::string& Path() const { return m_path; }
  const std::string& Error() const { return m_error; }

  // Start-up with the settings file; the status of DR_Startup, or DR_ERROR without a library.
  int32_t Startup(const std::string& iniPath);
  void Shutdown();
  // Writes the library's section into the in-memory settings document.
  int32_t StoreSettings(CIniFile& ini);

  int DriveCount();
  int32_t SelectDrive(int index);
  int CurrentDrive();
  int AddImageDrive(const std::string& path, bool persistent);
  int32_t RemoveImageDrive(int index);
  bool IsImageDrive(int index);
  // The name of the drive at `index` (selects it and restores the active drive).
  std::string DriveName(int index);
  int32_t GetDriveParams(DR_DriveParams& params);
  int32_t SetDriveParams(const DR_DriveParams& params);
  int GetDriveKind();
  int32_t SetDriveKind(int kind);
  int GetTransport();
  int32_t SetTransport(int transport);
  std::string DriveInfoText();
  // Looks for system drives again (a drive plugged in later appears); the drive count.
  int RescanDrives();
  // Why the library's last failed operation failed; empty when it does not say.
  std::string LastError();

  int32_t LoadToc();
  int TocTrackCount();
  int32_t TocEntry(int index, DR_TocEntryData& entry);
  // The last sector of the track at entry `index` from the disc's layout (images); DR_ERROR when
  // the library knows only the TOC.
  int32_t TocTrackLastSector(int index, int32_t& lastSector);
  // The raw CD-Text block (header and packs); status DR_OK and the bytes, or an error status.
  int32_t LoadCDText(std::vector<uint8_t>& block);

  bool UnitReady();
  int32_t IsMediaLoaded(int& state);
  int32_t Eject(bool open);
  int32_t LockTray(bool lock);

  int32_t BeginRead(int32_t firstSector, int32_t lastSector, int32_t& bufferBytes);
  int32_t ReadChunk(uint8_t* buffer, int32_t& bytes, volatile int32_t* abortFlag);
  int32_t EndRead();
  int ReadProgress();
  int PeakLevel();
  int JitterErrorCount();
  int JitterGauge();
  int32_t LastJitterRange(int32_t& first, int32_t& last);

  int32_t PlaySectors(int32_t first, int32_t last);
  int32_t StopPlay();
  int32_t PausePlay(bool pause);
  int32_t PlayPosition(int32_t& sectorsPlayed, int32_t& absoluteSector);
  int PlayStatus();

 private:
  void* m_handle = nullptr;
  std::string m_path;
  std::string m_error;
#define PLYM_DRELO_MEMBER(name) decltype(&::name) m_##name = nullptr;
  PLYM_DRELO_OPERATIONS(PLYM_DRELO_MEMBER)
#undef PLYM_DRELO_MEMBER
  decltype(&::DR_LastError) m_DR_LastError = nullptr;  // optional
  decltype(&::DR_RescanDrives) m_DR_RescanDrives = nullptr;  // optional
  decltype(&::DR_TocTrackLastSector) m_DR_TocTrackLastSector = nullptr;  // optional
};

// The process-wide library.
CDreloLibrary& DreloLib();

// The library file to load: $PLYM_DRELO when set, else "Drelo.so" searched in each resource folder
// (see core/Paths.h), in that folder's "Drelo/" and in "Drelo/Release/". Empty when none exists.
std::string FindDreloLibraryFile();

// Loads (or reloads) the CD reading library and starts it with the settings file. Returns the
// start-up status, or 1 when the file could not be loaded. Reacts to the start-up statuses 8 to 12
// through the user interface. `file` overrides the search (tests load the scriptable double).
int LoadDreloLibrary(const std::string& file = "");
// Saves the settings, shuts the library down and unloads it (program exit).
void UnloadDreloLibrary();
