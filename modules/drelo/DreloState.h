// Inner state of Drelo.so: the drive list, the open device or image, and the extraction in progress.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include "Drelo.h"
#include "ImageLayout.h"

namespace drelo {

struct Drive {
  DR_DriveParams params{};
  bool image = false;
  bool persistent = true;  // image drives added "for this run" are not stored
  bool trayOpen = false;   // an image drive's tray is a state kept here
  // How libcdio opens a system drive: the device itself, or (for tests of the drive code paths) a
  // cue sheet through libcdio's own image driver, named in $PLYM_DRELO_TEST_DRIVES.
  driver_id_t driver = DRIVER_DEVICE;
  std::string Name() const;
};

struct Extraction {
  bool active = false;
  bool image = false;            // read from the image layout, exactly
  int32_t first = 0, last = 0;   // sectors requested
  int64_t byteBegin = 0, byteEnd = 0;  // disc byte range delivered (offsets applied)
  int64_t bytePos = 0;           // next byte to deliver
  int32_t sectorsPerRead = 26;
  bool useParanoia = false;
  bool swapChannels = false;
  int retries = 3;
  cdrom_drive_t* cdda = nullptr;
  cdrom_paranoia_t* paranoia = nullptr;
};

struct State {
  std::mutex mutex;
  std::string iniPath;
  int transport = DR_TRANSPORT_NATIVE;
  std::vector<Drive> drives;
  int active = -1;
  CdIo_t* cdio = nullptr;       // the active system drive, opened on demand
  std::unique_ptr<ImageLayout> image;  // the active image drive's layout, read on demand
  std::unique_ptr<ImageReader> imageReader;
  int openedFor = -1;
  std::string lastError;        // why the last operation failed, for DR_LastError
  std::vector<DR_TocEntryData> toc;
  std::vector<int32_t> tocLastSectors;  // per track, from an image's layout; empty for system drives
  Extraction read;
  // Read without the lock by the display while a chunk is read.
  std::atomic<int32_t> progress{0}, peak{0}, jitterErrors{0}, jitterGauge{50};
  std::atomic<int32_t> jitterFirst{-1}, jitterLast{-1};
  DR_LogHandler logHandler = nullptr;
  void* logContext = nullptr;
};

State& S();
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

DR_DriveParams DefaultParams(const std::string& name);
// The active drive, or null.
Drive* ActiveDrive();
// Opens the active drive's device or reads its image when needed; false (with lastError) when
// there is no readable medium. `reread` reads an image's layout again.
bool OpenActive(bool reread = false);
void CloseActive();
// Records why an operation failed (DR_LastError) and passes it to the log.
void SetError(const std::string& message);

// Settings (DreloSettings.cpp).
void LoadSettings(const std::string& iniPath);
void StoreSettings(DR_SettingWriter writer, void* context);

// System drives (DreloDevices.cpp).
void ScanSystemDrives();
// True when `path` names a block device; `canonical` gets its resolved path.
bool IsBlockDevice(const std::string& path, std::string* canonical = nullptr);
// The index of the system drive for the block device `path`, added when it is not listed yet.
int SystemDriveFor(const std::string& path);
// Why a system drive cannot be opened, naming the device (and the cdrom group when it is a
// matter of access rights).
std::string DeviceOpenError(const std::string& device);

// Extraction (DreloExtract.cpp).
void StopExtraction();

}  // namespace drelo
