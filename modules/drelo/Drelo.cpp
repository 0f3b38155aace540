// The exported operations of Drelo.so: drives, settings, TOC and CD-Text.
// Media and tray live in DreloMedia.cpp, extraction in DreloExtract.cpp, analog play in DreloPlay.cpp.
#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/mmc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DreloState.h"
#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "disc/CDTextPacks.h"

using namespace drelo;

namespace {

using Lock = std::lock_guard<std::mutex>;

// Checks against the current drive list; callers hold the state mutex.
bool ValidIndex(int32_t index) { return index >= 0 && index < int32_t(S().drives.size()); }

// Adapts a CIniFile, passed as context, to the DR_SettingWriter signature.
void WriteToIni(void* context, const char* section, const char* key, const char* value) {
  static_cast<CIniFile*>(context)->SetValue(section, key, value);
}

// The image's CD-Text (plain strings in the sheet) as raw packs.
std::vector<uint8_t> ImageCDText(const ImageLayout& image) {
  // The string tables are indexed by track number, with entry 0 for the disc, so tracks 1 to 3
  // need 4 entries; the image must have at least one track, since front and back are read
  // unchecked.
  CDTextStrings strings;
  strings.firstTrack = image.tracks.front().number;
  strings.lastTrack = image.tracks.back().number;
  strings.titles.assign(size_t(strings.lastTrack) + 1, "");
  strings.performers.assign(size_t(strings.lastTrack) + 1, "");
  strings.titles[0] = image.title;
  strings.performers[0] = image.performer;
  for (const ImageTrack& t : image.tracks) {
    strings.titles[size_t(t.number)] = t.title;
    strings.performers[size_t(t.number)] = t.performer;
  }
  return EncodeCDTextPacks(strings);
}

// A real drive's packs as it delivers them (header included).
std::vector<uint8_t> DeviceCDText(CdIo_t* cdio) {
  uint8_t* raw = cdio_get_cdtext_raw(cdio);
  if (!raw) return {};
  // The first two bytes are a big-endian count of the bytes after them: 0x01 0x2E gives 302 + 2 =
  // 304 bytes, capped at DR_CDTEXT_MAX_BYTES.
  size_t length = (size_t(raw[0]) << 8 | raw[1]) + 2;
  std::vector<uint8_t> block(raw, raw + std::min<size_t>(length, DR_CDTEXT_MAX_BYTES));
  cdio_free(raw);
  return block;
}

}  // namespace

extern "C" {

// Resets all drive state, rescans the system drives and loads the settings, which may choose the
// active drive; otherwise the first drive becomes active. A null path means no settings file.
int32_t DR_Startup(const char* iniPath) {
  Lock lock(S().mutex);
  State& s = S();
  CloseActive();
  s.drives.clear();
  s.active = -1;
  s.toc.clear();
  s.iniPath = iniPath ? iniPath : "";
  ScanSystemDrives();
  if (!s.iniPath.empty()) LoadSettings(s.iniPath);
  if (s.active < 0 && !s.drives.empty()) s.active = 0;
  Log("started with %zu drive(s)", s.drives.size());
  return DR_OK;
}

// The settings path and log handler are kept.
void DR_Shutdown(void) {
  Lock lock(S().mutex);
  CloseActive();
  S().drives.clear();
  S().active = -1;
}

// With a writer the settings go to the caller; without one they are written to the file given to
// DR_Startup, and there must be one.
int32_t DR_StoreSettings(DR_SettingWriter writer, void* context) {
  Lock lock(S().mutex);
  if (writer) {
    StoreSettings(writer, context);
    return DR_OK;
  }
  if (S().iniPath.empty()) return DR_ERROR;
  CIniFile ini(S().iniPath);
  StoreSettings(WriteToIni, &ini);
  return ini.Flush() ? DR_OK : DR_ERROR;
}

int32_t DR_LastError(char* buffer, int32_t size) {
  Lock lock(S().mutex);
  // A null buffer or a size of 0 asks for the length only.
  if (!buffer || size <= 0) return int32_t(S().lastError.size());
  std::snprintf(buffer, size_t(size), "%s", S().lastError.c_str());
  // The full length is returned even when truncated: a 40-character message into 16 bytes copies
  // 15 characters and returns 40.
  return int32_t(S().lastError.size());
}

void DR_SetLogHandler(DR_LogHandler handler, void* context) {
  Lock lock(S().mutex);
  S().logHandler = handler;
  S().logContext = context;
}

int32_t DR_DriveCount(void) {
  Lock lock(S().mutex);
  return int32_t(S().drives.size());
}

int32_t DR_SelectDrive(int32_t index) {
  Lock lock(S().mutex);
  if (!ValidIndex(index)) return DR_ERROR;
  // A different drive closes the open handle and drops the TOC; selecting the current drive again
  // keeps both.
  if (S().active != index) {
    CloseActive();
    S().toc.clear();
    S().active = index;
  }
  return DR_OK;
}

int32_t DR_CurrentDrive(void) {
  Lock lock(S().mutex);
  return S().active;
}

// Returns the drive's index, or -1 for a bad path. A path already listed is reused, with its
// persistent flag only ever raised here, and the new or found drive becomes active when none is.
int32_t DR_AddImageDrive(const char* path, int32_t persistent) {
  Lock lock(S().mutex);
  State& s = S();
  // The name must fit in DR_DRIVE_NAME_BYTES including its terminator.
  if (!path || !*path || std::strlen(path) >= DR_DRIVE_NAME_BYTES) return -1;
  // A block device is a system drive, whatever it is called.
  if (IsBlockDevice(path)) {
    const int index = SystemDriveFor(path);
    if (s.active < 0) s.active = index;
    return index;
  }
  for (size_t i = 0; i < s.drives.size(); ++i) {
    if (s.drives[i].Name() == path) {
      if (persistent) s.drives[i].persistent = true;
      return int32_t(i);
    }
  }
  Drive d;
  d.image = true;
  d.persistent = persistent != 0;
  d.params = DefaultParams(path);
  s.drives.push_back(d);
  if (s.active < 0) s.active = int(s.drives.size()) - 1;
  return int32_t(s.drives.size()) - 1;
}

// Only image drives can be removed. Later indexes shift down by one, so removing 1 while 3 is
// active makes 2 active; removing the active drive leaves its index pointing at the next drive, or
// at 0 or -1 when it was last.
int32_t DR_RemoveImageDrive(int32_t index) {
  Lock lock(S().mutex);
  State& s = S();
  if (!ValidIndex(index) || !s.drives[size_t(index)].image) return DR_ERROR;
  if (s.active == index) {
    CloseActive();
    s.toc.clear();
  }
  s.drives.erase(s.drives.begin() + index);
  if (s.active > index) --s.active;
  if (s.active >= int(s.drives.size())) s.active = s.drives.empty() ? -1 : 0;
  if (s.openedFor >= 0) s.openedFor = s.active;  // the open handle follows its drive
  return DR_OK;
}

int32_t DR_IsImageDrive(int32_t index) {
  Lock lock(S().mutex);
  return ValidIndex(index) && S().drives[size_t(index)].image ? 1 : 0;
}

int32_t DR_GetDriveParams(DR_DriveParams* params) {
  Lock lock(S().mutex);
  Drive* d = ActiveDrive();
  if (!d || !params) return DR_ERROR;
  *params = d->params;
  return DR_OK;
}

int32_t DR_SetDriveParams(const DR_DriveParams* params) {
  Lock lock(S().mutex);
  Drive* d = ActiveDrive();
  if (!d || !params) return DR_ERROR;
  std::string name = d->Name();
  d->params = *params;
  // The name identifies the drive; it is not the caller's to change.
  std::snprintf(d->params.DriveName, sizeof d->params.DriveName, "%s", name.c_str());
  return DR_OK;
}

int32_t DR_GetDriveKind(void) {
  Lock lock(S().mutex);
  Drive* d = ActiveDrive();
  // DriveTable[0] holds the kind; with no active drive the answer is 0.
  return d ? d->params.DriveTable[0] : 0;
}

int32_t DR_SetDriveKind(int32_t kind) {
  Lock lock(S().mutex);
  Drive* d = ActiveDrive();
  if (!d) return DR_ERROR;
  d->params.DriveTable[0] = kind;
  return DR_OK;
}

int32_t DR_GetTransport(void) {
  Lock lock(S().mutex);
  return S().transport;
}

int32_t DR_SetTransport(int32_t transport) {
  Lock lock(S().mutex);
  if (transport != DR_TRANSPORT_ASPI && transport != DR_TRANSPORT_NATIVE) return DR_ERROR;
  S().transport = transport;
  return DR_OK;
}

// An image describes itself by name; a real drive reports vendor, model and revision, falling back
// to its name when it cannot be opened or gives no hardware information.
int32_t DR_DriveInfoText(char* buffer, int32_t size) {
  Lock lock(S().mutex);
  Drive* d = ActiveDrive();
  if (!d || !buffer || size <= 0) return DR_ERROR;
  std::string text;
  if (d->image) {
    text = "Disc image " + d->Name();
  } else {
    cdio_hwinfo_t hw{};
    if (OpenActive() && cdio_get_hwinfo(S().cdio, &hw))
      text = std::string(hw.psz_vendor) + " " + hw.psz_model + " " + hw.psz_revision;
    else
      text = d->Name();
  }
  std::snprintf(buffer, size_t(size), "%s", text.c_str());
  return DR_OK;
}

// Fills one TOC entry per track plus the lead-out. Only images also fill tocLastSectors; for a
// real disc it stays empty and DR_TocTrackLastSector fails.
int32_t DR_LoadToc(void) {
  Lock lock(S().mutex);
  State& s = S();
  s.toc.clear();
  s.tocLastSectors.clear();
  // Read afresh every time: a swapped disc or an edited sheet never shows an old TOC.
  if (!OpenActive(true)) return DR_ERROR;
  if (s.image) {
    for (const ImageTrack& t : s.image->tracks) {
      DR_TocEntryData e{};
      e.dwStartSector = uint32_t(t.start);
      e.btTrack = uint8_t(t.number);
      e.btFlags = t.flags;
      s.toc.push_back(e);
      // end is one past the track's last sector: an end of 22000 records 21999.
      s.tocLastSectors.push_back(int32_t(t.end - 1));
    }
    DR_TocEntryData leadOut{};
    leadOut.dwStartSector = uint32_t(s.image->leadOut);
    leadOut.btTrack = DR_TOC_LEADOUT;
    s.toc.push_back(leadOut);
    Log("TOC of %s: %zu tracks, lead-out %u", s.image->sheet.c_str(), s.toc.size() - 1, leadOut.dwStartSector);
    return DR_OK;
  }
  CdIo_t* cdio = s.cdio;
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
    SetError("the disc in " + ActiveDrive()->Name() + " has no readable table of contents");
    return DR_ERROR;
  }
  // Tracks are numbered consecutively from the first, so first 1 and count 12 visit tracks 1 to
  // 12.
  for (track_t t = first; t < first + count; ++t) {
    DR_TocEntryData e{};
    e.dwStartSector = uint32_t(cdio_get_track_lsn(cdio, t));
    e.btTrack = uint8_t(t);
    if (cdio_get_track_format(cdio, t) != TRACK_FORMAT_AUDIO) e.btFlags |= DR_TOC_FLAG_DATA;
    // The control bits as the disc carries them: 0x02 digital copy permitted, 0x01 pre-emphasis.
    if (cdio_get_track_copy_permit(cdio, t) == CDIO_TRACK_FLAG_TRUE) e.btFlags |= 0x02;
    if (cdio_get_track_preemphasis(cdio, t) == CDIO_TRACK_FLAG_TRUE) e.btFlags |= 0x01;
    s.toc.push_back(e);
  }
  DR_TocEntryData leadOut{};
  leadOut.dwStartSector = uint32_t(cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK));
  leadOut.btTrack = DR_TOC_LEADOUT;
  s.toc.push_back(leadOut);
  Log("TOC: %zu tracks, lead-out %u", s.toc.size() - 1, leadOut.dwStartSector);
  return DR_OK;
}

// The lead-out entry is not counted; with no TOC loaded the count is 0.
int32_t DR_TocTrackCount(void) {
  Lock lock(S().mutex);
  return S().toc.empty() ? 0 : int32_t(S().toc.size()) - 1;
}

int32_t DR_TocEntry(int32_t index, DR_TocEntryData* entry) {
  Lock lock(S().mutex);
  // The last valid index, the track count, is the lead-out entry.
  if (!entry || index < 0 || index >= int32_t(S().toc.size())) return DR_ERROR;
  *entry = S().toc[size_t(index)];
  return DR_OK;
}

int32_t DR_TocTrackLastSector(int32_t index, int32_t* lastSector) {
  Lock lock(S().mutex);
  const std::vector<int32_t>& ends = S().tocLastSectors;
  // Only while the TOC they belong to is the current one (a removed disc clears the TOC).
  if (!lastSector || index < 0 || size_t(index) >= ends.size() || ends.size() + 1 != S().toc.size()) return DR_ERROR;
  *lastSector = ends[size_t(index)];
  return DR_OK;
}

int32_t DR_LoadCDText(uint8_t* buffer, int32_t size, int32_t* length) {
  Lock lock(S().mutex);
  if (length) *length = 0;
  if (!buffer || size < 4 || !OpenActive()) return DR_ERROR;
  std::vector<uint8_t> block = S().image ? ImageCDText(*S().image) : DeviceCDText(S().cdio);
  // Fewer than 4 bytes means the disc or image has no CD-Text.
  if (block.size() < 4) return DR_ERROR;
  // Only whole packs are handed out.
  size_t fits = std::min(block.size(), size_t(size));
  // After the 4-byte header only whole 18-byte packs are copied: a 300-byte block into a 200-byte
  // buffer gives 4 + 196 / 18 * 18 = 184 bytes.
  fits = 4 + (fits - 4) / 18 * 18;
  std::memcpy(buffer, block.data(), fits);
  if (length) *length = int32_t(fits);
  return DR_OK;
}

}  // extern "C"
