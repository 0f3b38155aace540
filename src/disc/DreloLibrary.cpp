/*
 * Wraps a CD reading library opened at run time. Load resolves every operation in
 * PLYM_DRELO_OPERATIONS and fails, clearing them all, if any is absent; three further operations
 * are optional and may stay null. Each wrapper returns a fallback value when nothing is loaded.
 * DreloLib holds the single shared instance, LoadDreloLibrary finds, loads and starts it and hooks
 * its settings into the configuration, and UnloadDreloLibrary saves the configuration before
 * shutting it down and unloading it.
 */
#include "disc/DreloLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "core/Config.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/Trace.h"
#include "core/UserInterface.h"

namespace {

constexpr const char* kLibraryFile = "Drelo.so";
constexpr const char* kLibrarySubFolder = "Drelo";

// Passes the library's log lines to the trace; the context pointer is unused.
void ForwardLibraryLog(void*, const char* message) {
  PLYM_TRACE0(TraceModule::CDInfo, "Drelo: %s", message);
}

// Callback that StoreSettings hands the library, with the CIniFile as context.
void WriteSetting(void* context, const char* section, const char* key, const char* value) {
  static_cast<CIniFile*>(context)->SetValue(section, key, value);
}

}  // namespace

CDreloLibrary::~CDreloLibrary() { Unload(); }

bool CDreloLibrary::Load(const std::string& path) {
  // Unloading first lets a second Load replace the current library.
  Unload();
  m_error.clear();
  // RTLD_NOW makes unresolved dependencies fail here rather than on a later call; RTLD_LOCAL keeps
  // its symbols out of later lookups.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    m_error = e ? e : "cannot load " + path;
    return false;
  }
// Every operation is tried; each missing one overwrites m_error, so the last missing name is the
// one reported.
#define PLYM_DRELO_RESOLVE(name)                                        \
  m_##name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (!m_##name) m_error = path + ": missing operation " #name;
  PLYM_DRELO_OPERATIONS(PLYM_DRELO_RESOLVE)
#undef PLYM_DRELO_RESOLVE
  if (!m_error.empty()) {
// Defined here and used again by Unload, where it is undefined.
#define PLYM_DRELO_CLEAR(name) m_##name = nullptr;
    PLYM_DRELO_OPERATIONS(PLYM_DRELO_CLEAR)
    dlclose(handle);
    return false;
  }
  // Optional operations: a null pointer here makes their wrappers fall back instead of failing the
  // load.
  m_DR_LastError = reinterpret_cast<decltype(&::DR_LastError)>(dlsym(handle, "DR_LastError"));
  m_DR_RescanDrives = reinterpret_cast<decltype(&::DR_RescanDrives)>(dlsym(handle, "DR_RescanDrives"));
  m_DR_TocTrackLastSector =
      reinterpret_cast<decltype(&::DR_TocTrackLastSector)>(dlsym(handle, "DR_TocTrackLastSector"));
  // The handle is stored only after all required operations resolved, so a non-null m_handle,
  // which every wrapper checks, implies they are all set.
  m_handle = handle;
  m_path = path;
  m_DR_SetLogHandler(ForwardLibraryLog, nullptr);
  return true;
}

void CDreloLibrary::Unload() {
  if (!m_handle) return;
  // A failed dlclose is only traced; the state is cleared anyway.
  if (dlclose(m_handle) != 0) {
    const char* e = dlerror();
    PLYM_TRACE0(TraceModule::CDInfo, "Unloading %s failed: %s", m_path.c_str(), e ? e : "");
  }
  m_handle = nullptr;
  m_path.clear();
  m_DR_LastError = nullptr;
  m_DR_RescanDrives = nullptr;
  m_DR_TocTrackLastSector = nullptr;
  PLYM_DRELO_OPERATIONS(PLYM_DRELO_CLEAR)
#undef PLYM_DRELO_CLEAR
}

int32_t CDreloLibrary::Startup(const std::string& iniPath) {
  return m_handle ? m_DR_Startup(iniPath.c_str()) : DR_ERROR;
}

void CDreloLibrary::Shutdown() {
  if (m_handle) m_DR_Shutdown();
}

int32_t CDreloLibrary::StoreSettings(CIniFile& ini) {
  return m_handle ? m_DR_StoreSettings(WriteSetting, &ini) : DR_ERROR;
}

int CDreloLibrary::DriveCount() { return m_handle ? m_DR_DriveCount() : 0; }
int32_t CDreloLibrary::SelectDrive(int index) { return m_handle ? m_DR_SelectDrive(index) : DR_ERROR; }
int CDreloLibrary::CurrentDrive() { return m_handle ? m_DR_CurrentDrive() : -1; }

int CDreloLibrary::AddImageDrive(const std::string& path, bool persistent) {
  return m_handle ? m_DR_AddImageDrive(path.c_str(), persistent ? 1 : 0) : -1;
}

int32_t CDreloLibrary::RemoveImageDrive(int index) {
  return m_handle ? m_DR_RemoveImageDrive(index) : DR_ERROR;
}

// Only a result of exactly 1 counts as an image drive.
bool CDreloLibrary::IsImageDrive(int index) { return m_handle && m_DR_IsImageDrive(index) == 1; }

// Selects the drive only to read its parameters, then reselects the previously active one if there
// was one; on failure the name is empty.
std::string CDreloLibrary::DriveName(int index) {
  if (!m_handle) return {};
  int active = m_DR_CurrentDrive();
  DR_DriveParams params{};
  std::string name;
  if (m_DR_SelectDrive(index) == DR_OK && m_DR_GetDriveParams(&params) == DR_OK)
    name.assign(params.DriveName, strnlen(params.DriveName, sizeof params.DriveName));
  if (active >= 0) m_DR_SelectDrive(active);
  return name;
}

int32_t CDreloLibrary::GetDriveParams(DR_DriveParams& params) {
  return m_handle ? m_DR_GetDriveParams(&params) : DR_ERROR;
}
int32_t CDreloLibrary::SetDriveParams(const DR_DriveParams& params) {
  return m_handle ? m_DR_SetDriveParams(&params) : DR_ERROR;
}
int CDreloLibrary::GetDriveKind() { return m_handle ? m_DR_GetDriveKind() : 0; }
int32_t CDreloLibrary::SetDriveKind(int kind) { return m_handle ? m_DR_SetDriveKind(kind) : DR_ERROR; }
int CDreloLibrary::GetTransport() { return m_handle ? m_DR_GetTransport() : 0; }
int32_t CDreloLibrary::SetTransport(int transport) {
  return m_handle ? m_DR_SetTransport(transport) : DR_ERROR;
}

std::string CDreloLibrary::DriveInfoText() {
  if (!m_handle) return {};
  char buf[512] = {};
  if (m_DR_DriveInfoText(buf, sizeof buf) != DR_OK) return {};
  return std::string(buf, strnlen(buf, sizeof buf));
}

int CDreloLibrary::RescanDrives() {
  if (!m_handle) return 0;
  // Without the optional rescan, the current drive count is returned.
  return m_DR_RescanDrives ? m_DR_RescanDrives() : m_DR_DriveCount();
}

std::string CDreloLibrary::LastError() {
  if (!m_handle || !m_DR_LastError) return {};
  char buf[1024] = {};
  m_DR_LastError(buf, sizeof buf);
  std::string text(buf, strnlen(buf, sizeof buf));
  // The reason may quote a damaged sheet: no control character reaches a terminal or a log.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

int32_t CDreloLibrary::LoadToc() { return m_handle ? m_DR_LoadToc() : DR_ERROR; }
int CDreloLibrary::TocTrackCount() { return m_handle ? m_DR_TocTrackCount() : 0; }
int32_t CDreloLibrary::TocEntry(int index, DR_TocEntryData& entry) {
  return m_handle ? m_DR_TocEntry(index, &entry) : DR_ERROR;
}

// DR_ERROR when the optional operation is absent, which makes ReadToc keep TOC-derived ends.
int32_t CDreloLibrary::TocTrackLastSector(int index, int32_t& lastSector) {
  return m_handle && m_DR_TocTrackLastSector ? m_DR_TocTrackLastSector(index, &lastSector) : DR_ERROR;
}

int32_t CDreloLibrary::LoadCDText(std::vector<uint8_t>& block) {
  // Cleared first, so any failure or a zero length leaves an empty block; the reported length is
  // clamped to the buffer size.
  block.clear();
  if (!m_handle) return DR_ERROR;
  std::vector<uint8_t> buf(DR_CDTEXT_MAX_BYTES);
  int32_t length = 0;
  int32_t status = m_DR_LoadCDText(buf.data(), int32_t(buf.size()), &length);
  if (status == DR_OK && length > 0) block.assign(buf.begin(), buf.begin() + std::min<size_t>(size_t(length), buf.size()));
  return status;
}

bool CDreloLibrary::UnitReady() { return m_handle && m_DR_UnitReady() != 0; }
int32_t CDreloLibrary::IsMediaLoaded(int& state) {
  // state ends up 1 when nothing is loaded, or when the library does not write it.
  int32_t s = 1;
  int32_t status = m_handle ? m_DR_IsMediaLoaded(&s) : DR_ERROR;
  state = s;
  return status;
}
int32_t CDreloLibrary::Eject(bool open) { return m_handle ? m_DR_Eject(open ? 1 : 0) : DR_ERROR; }
int32_t CDreloLibrary::LockTray(bool lock) { return m_handle ? m_DR_LockTray(lock ? 1 : 0) : DR_ERROR; }

int32_t CDreloLibrary::BeginRead(int32_t firstSector, int32_t lastSector, int32_t& bufferBytes) {
  return m_handle ? m_DR_BeginRead(firstSector, lastSector, &bufferBytes) : DR_ERROR;
}
int32_t CDreloLibrary::ReadChunk(uint8_t* buffer, int32_t& bytes, volatile int32_t* abortFlag) {
  // The fallback here is DR_READ_ERROR, not DR_ERROR.
  return m_handle ? m_DR_ReadChunk(buffer, &bytes, abortFlag) : DR_READ_ERROR;
}
int32_t CDreloLibrary::EndRead() { return m_handle ? m_DR_EndRead() : DR_ERROR; }
int CDreloLibrary::ReadProgress() { return m_handle ? m_DR_ReadProgress() : 0; }
int CDreloLibrary::PeakLevel() { return m_handle ? m_DR_PeakLevel() : 0; }
int CDreloLibrary::JitterErrorCount() { return m_handle ? m_DR_JitterErrorCount() : 0; }
int CDreloLibrary::JitterGauge() { return m_handle ? m_DR_JitterGauge() : 50; }
int32_t CDreloLibrary::LastJitterRange(int32_t& first, int32_t& last) {
  return m_handle ? m_DR_LastJitterRange(&first, &last) : DR_ERROR;
}

int32_t CDreloLibrary::PlaySectors(int32_t first, int32_t last) {
  return m_handle ? m_DR_PlaySectors(first, last) : DR_ERROR;
}
int32_t CDreloLibrary::StopPlay() { return m_handle ? m_DR_StopPlay() : DR_ERROR; }
int32_t CDreloLibrary::PausePlay(bool pause) { return m_handle ? m_DR_PausePlay(pause ? 1 : 0) : DR_ERROR; }
int32_t CDreloLibrary::PlayPosition(int32_t& sectorsPlayed, int32_t& absoluteSector) {
  return m_handle ? m_DR_PlayPosition(&sectorsPlayed, &absoluteSector) : DR_ERROR;
}
int CDreloLibrary::PlayStatus() { return m_handle ? m_DR_PlayStatus() : DR_PLAY_NONE; }

CDreloLibrary& DreloLib() {
  // A function-local static: built on first call, its destructor unloads the library at program
  // exit.
  static CDreloLibrary library;
  return library;
}

std::string FindDreloLibraryFile() {
  // A non-empty PLYM_DRELO is used as given, without checking that the file exists.
  if (const char* env = std::getenv("PLYM_DRELO"); env && *env) return env;
  for (const std::string& dir : plym::ResourceDirs()) {
    // Per resource directory: the directory itself, then the subfolder, then its Release folder;
    // the first existing file wins, and the result is empty when none exists.
    for (const std::string& candidate :
         {dir + "/" + kLibraryFile, dir + "/" + kLibrarySubFolder + "/" + kLibraryFile,
          dir + "/" + kLibrarySubFolder + "/Release/" + kLibraryFile}) {
      if (plym::FileExists(candidate)) return candidate;
    }
  }
  return {};
}

int LoadDreloLibrary(const std::string& file) {
  PLYM_TRACE_ENTRY(TraceModule::Mivu, "LoadDreloLibrary()");
  CDreloLibrary& lib = DreloLib();
  CConfig& config = Config();
  // A loaded library is saved, shut down and unloaded before the new one is opened.
  if (lib.IsLoaded()) {
    config.Save();
    lib.Shutdown();
    lib.Unload();
  }
  // Removed before loading, so no hook remains when the load fails.
  config.SetLibrarySettingsHook(nullptr);

  std::string path = file.empty() ? FindDreloLibraryFile() : file;
  // On a load failure the message names the path, or the bare file name when none was found, and 1
  // is returned.
  if (path.empty() || !lib.Load(path)) {
    std::string reason = path.empty() ? std::string(kLibraryFile) : path;
    PLYM_TRACE0(TraceModule::Mivu, "CD reading library not loaded: %s", lib.Error().c_str());
    plym::UI().ShowMessage(FormatString(3135, reason.c_str()), plym::MessageKind::Error);
    return 1;
  }
  config.SetLibrarySettingsHook([](CIniFile& ini) { DreloLib().StoreSettings(ini); });

  // Startup gets the same ini file that Config saves.
  int status = lib.Startup(config.GetIniFileName());
  switch (status) {
    case DR_STARTUP_ASPI_LOAD_FAILED:
    case DR_STARTUP_TRANSPORT_FAILED:
      if (plym::UI().AskYesNo(GetString(3231))) {
        // Switches to the native transport, saves, then restarts; the returned status is that of
        // the second Startup.
        lib.SetTransport(DR_TRANSPORT_NATIVE);
        config.Save();
        lib.Shutdown();
        status = lib.Startup(config.GetIniFileName());
      }
      break;
    case DR_STARTUP_ASPI_MISSING:
      plym::UI().ShowMessage(GetString(3206), plym::MessageKind::Error);
      break;
    case DR_STARTUP_NATIVE_UNSUPPORTED:
      plym::UI().ShowMessage(GetString(3205), plym::MessageKind::Error);
      break;
    case DR_STARTUP_ASPI_STATUS_FAILED:
      plym::UI().ShowMessage(GetString(3207), plym::MessageKind::Error);
      break;
    // Other statuses, success included, are returned unchanged without a message.
    default:
      break;
  }
  PLYM_TRACE_EXIT(TraceModule::Mivu, "LoadDreloLibrary() = %d", status);
  return status;
}

void UnloadDreloLibrary() {
  CDreloLibrary& lib = DreloLib();
  // Same order as a reload: save while the hook is set, then remove it, shut down and unload.
  if (!lib.IsLoaded()) return;
  Config().Save();
  Config().SetLibrarySettingsHook(nullptr);
  lib.Shutdown();
  lib.Unload();
}
