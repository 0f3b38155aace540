/*
 * Decides how a system drive's audio sectors are read: either through libcdio's own audio read or
 * through a command built from the drive table. BeginReadMethod fills the shared g_choice from the
 * drive record, and for the Standard method with enable 1 it switches the drive's density by MODE
 * SELECT. EndReadMethod undoes that switch and clears the choice. Between those two calls,
 * ReadAudioSectors serves plain reads and InstallReadMethod sends paranoia's reads down the same
 * path, so both reading modes use one method.
 */
#include "DreloReadMethods.h"

#include <cdio/mmc.h>
#include <cdio/util.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DreloState.h"

namespace drelo {

namespace {

// These are the method numbers a custom drive table stores; kMethodCount bounds both the accepted
// range and the names in MethodName.
enum Method { kMMC = 0, kStandard, kNec, kSony, kMMC1, kMMC2, kMMC3, kReadC1, kReadC2, kReadC3, kMethodCount };
// This drive type means the table spells out its own method. It is also the row count of
// kTypeMethods, so named types run from 1 to 18.
constexpr int kCustomType = 19;
constexpr unsigned kTimeoutMs = 30000;
constexpr int kDensityCdda = 0x82;
// EndReadMethod restores this block length so the drive reads data blocks again after audio
// extraction.
constexpr int kDataBlockBytes = 2048;

struct Choice {
  // modeSelected records that the drive's density was changed, so EndReadMethod knows whether to
  // change it back.
  bool active = false;   // a method of the drive table (else libcdio's own reads)
  bool modeSelected = false;
  int method = kMMC;
  int enable = 1;
  int density = 0;
  bool atapi = false;
};
Choice g_choice;  // of the extraction in progress; used under the library's lock

// The usual method of each named drive type (index of the drive-type list).
struct TypeMethod {
  int method, enable, density;
};
// Row 0 is never read, because BeginReadMethod sends type 0 straight to libcdio's reads.
constexpr TypeMethod kTypeMethods[kCustomType] = {
    {-1, 0, 0},                     // Generic: libcdio decides
    {kStandard, 1, kDensityCdda},   // Toshiba
    {kMMC, 1, 0},                   // Toshiba (new)
    {kStandard, 1, kDensityCdda},   // IBM
    {kNec, 0, 0},                   // NEC
    {kStandard, 1, kDensityCdda},   // DEC
    {kStandard, 1, 0},              // IMS
    {kStandard, 1, 0},              // Kodak
    {kStandard, 1, 0},              // Ricoh
    {kStandard, 1, 0},              // HP
    {kStandard, 1, 0},              // Philips
    {kStandard, 1, 0},              // Plasmon
    {kStandard, 1, 0},              // Grundig CD-R
    {kStandard, 1, 0},              // Mitsumi CD-R
    {kSony, 0, 0},                  // Plextor
    {kSony, 0, 0},                  // Sony
    {kMMC, 1, 0},                   // Yamaha
    {kStandard, 1, 0},              // NRC
    {kStandard, 1, 0},              // IMS CDD-5
};

const char* MethodName(int m) {
  static const char* names[kMethodCount] = {"MMC",  "Standard", "Nec",     "Sony",    "MMC1",
                                            "MMC2", "MMC3",     "Read C1", "Read C2", "Read C3"};
  return m >= 0 && m < kMethodCount ? names[m] : "unknown";
}

// Extra bytes per sector the drive returns after the audio (C2 error pointers, block error byte).
size_t TrailerBytes(int method) { return method == kReadC2 ? 294 : method == kReadC3 ? 296 : 0; }

// Writes the low `bytes` bytes of value with the most significant first. For example, 0x1234 with
// bytes 2 gives 0x12 then 0x34.
void PutBE(uint8_t* at, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) at[i] = uint8_t(value);
}

// The CDB is copied into a zeroed block. For ATAPI the length is raised to twelve, so a 6- or
// 10-byte command goes out padded with zeros.
bool Run(CdIo_t* cdio, const uint8_t* cdb, unsigned length, cdio_mmc_direction_t direction, void* data, unsigned size) {
  mmc_cdb_t c{};
  std::memcpy(c.field, cdb, length);
  // ATAPI devices take twelve-byte command packets.
  if (g_choice.atapi) length = MAX_CDB_LEN;
  return mmc_run_cmd_len(cdio, kTimeoutMs, &c, length, direction, size, data) == DRIVER_OP_SUCCESS;
}

// MODE SELECT(6): the density code and the block length of the data the drive returns.
bool ModeSelect(CdIo_t* cdio, int density, int blockBytes) {
  // The list is a 4-byte header followed by one 8-byte block descriptor. The density goes in byte
  // 4 and the block length in bytes 9 to 11; for example, 2352 is written as 00 09 30.
  uint8_t parameters[12] = {};
  parameters[3] = 8;  // one block descriptor
  parameters[4] = uint8_t(density);
  PutBE(parameters + 9, uint32_t(blockBytes), 3);
  const uint8_t cdb[6] = {CDIO_MMC_GPCMD_MODE_SELECT_6, 0x10, 0, 0, sizeof parameters, 0};
  return Run(cdio, cdb, sizeof cdb, SCSI_MMC_DATA_WRITE, parameters, sizeof parameters);
}

// Builds the command for g_choice.method. READ(10) and the NEC read use 10-byte commands; every
// other method uses 12 bytes.
bool ReadWithCommand(CdIo_t* cdio, uint8_t* buffer, lsn_t first, uint32_t count) {
  const int m = g_choice.method;
  uint8_t cdb[12] = {};
  unsigned length = 12;
  switch (m) {
    case kStandard:  // READ(10)
      cdb[0] = 0x28;
      PutBE(cdb + 2, uint32_t(first), 4);
      PutBE(cdb + 7, count, 2);
      length = 10;
      break;
    case kNec:  // READ CD-DA of NEC drives
      cdb[0] = 0xD4;
      PutBE(cdb + 2, uint32_t(first), 4);
      PutBE(cdb + 7, count, 2);
      length = 10;
      break;
    case kSony:  // READ CD-DA of Sony and Plextor drives
      cdb[0] = 0xD8;
      PutBE(cdb + 2, uint32_t(first), 4);
      PutBE(cdb + 6, count, 4);
      break;
    case kMMC3: {  // READ CD MSF
      msf_t start, end;
      cdio_lsn_to_msf(first, &start);
      // The end address is the sector after the last one. For example, first 0 and count 25 give
      // an end of 00:00:25.
      cdio_lsn_to_msf(first + lsn_t(count), &end);
      cdb[0] = CDIO_MMC_GPCMD_READ_MSF;
      cdb[1] = 0x04;  // CD-DA sectors
      cdb[3] = cdio_from_bcd8(start.m);
      cdb[4] = cdio_from_bcd8(start.s);
      cdb[5] = cdio_from_bcd8(start.f);
      cdb[6] = cdio_from_bcd8(end.m);
      cdb[7] = cdio_from_bcd8(end.s);
      cdb[8] = cdio_from_bcd8(end.f);
      cdb[9] = 0x10;
      break;
    }
    default:  // READ CD
      cdb[0] = CDIO_MMC_GPCMD_READ_CD;
      cdb[1] = m == kMMC1 ? 0x00 : 0x04;  // any sector type, or CD-DA only
      PutBE(cdb + 2, uint32_t(first), 4);
      PutBE(cdb + 6, count, 3);
      // The C2 variants also ask for error information after each sector. TrailerBytes gives its
      // size so the copy loop below can step past it.
      cdb[9] = m == kMMC2 ? 0xF8 : m == kReadC2 ? 0x12 : m == kReadC3 ? 0x14 : 0x10;
      break;
  }
  const size_t sector = DR_SECTOR_BYTES + TrailerBytes(m);
  if (sector == DR_SECTOR_BYTES)
    return Run(cdio, cdb, length, SCSI_MMC_DATA_READ, buffer, unsigned(count * sector));
  // Sectors with a trailer are read into a scratch buffer and only their audio is kept. For
  // example, 25 Read C2 sectors take 25 × 2646 = 66150 raw bytes, of which 58800 are delivered.
  std::vector<uint8_t> raw(count * sector);
  if (!Run(cdio, cdb, length, SCSI_MMC_DATA_READ, raw.data(), unsigned(raw.size()))) return false;
  for (uint32_t i = 0; i < count; ++i) std::memcpy(buffer + size_t(i) * DR_SECTOR_BYTES, raw.data() + i * sector, DR_SECTOR_BYTES);
  return true;
}

// A null buffer counts as done without any read. A failed read returns -1 instead of a sector
// count.
long ParanoiaRead(cdrom_drive_t* d, void* p, lsn_t begin, long sectors) {
  if (!p) return sectors;
  return ReadAudioSectors(d->p_cdio, static_cast<uint8_t*>(p), begin, uint32_t(sectors)) ? sectors : -1;
}

}  // namespace

// Also returns true when the drive type is 0 or outside 1 to 19, and then libcdio reads. It
// returns false with an error set and g_choice cleared for an unknown method, for Read C1, or when
// the drive refuses MODE SELECT.
bool BeginReadMethod(const DR_DriveParams& p, CdIo_t* cdio) {
  g_choice = Choice{};
  const int type = p.DriveTable[0];
  if (type == kCustomType) {
    g_choice.method = p.DriveTable[1];
    g_choice.enable = p.DriveTable[4];
    g_choice.density = p.DriveTable[5];
    g_choice.atapi = p.DriveTable[6] != 0;
  } else if (type > 0 && type < kCustomType) {
    g_choice.method = kTypeMethods[type].method;
    g_choice.enable = kTypeMethods[type].enable;
    g_choice.density = kTypeMethods[type].density;
  } else {
    return true;  // libcdio's own reads
  }
  if (g_choice.method < 0 || g_choice.method >= kMethodCount) {
    SetError("read method " + std::to_string(g_choice.method) + " of the drive table is not one the library knows");
    g_choice = Choice{};
    return false;
  }
  if (g_choice.method == kReadC1) {
    SetError("read method Read C1 has no counterpart on this system: no MMC command reports C1 errors");
    g_choice = Choice{};
    return false;
  }
  // Only Standard with enable 1 changes the density, with 2352-byte blocks so that READ(10)
  // returns whole audio sectors.
  if (g_choice.method == kStandard && g_choice.enable == 1) {
    if (!ModeSelect(cdio, g_choice.density, DR_SECTOR_BYTES)) {
      char density[16];
      std::snprintf(density, sizeof density, "%#x", unsigned(g_choice.density));
      SetError(std::string("read method Standard: the drive refused MODE SELECT of density ") + density);
      g_choice = Choice{};
      return false;
    }
    g_choice.modeSelected = true;
  }
  g_choice.active = true;
  Log("read method %s, enable %s, density %#x%s", MethodName(g_choice.method), g_choice.enable ? "standard" : "none",
      unsigned(g_choice.density), g_choice.atapi ? ", ATAPI packets" : "");
  return true;
}

void EndReadMethod(CdIo_t* cdio) {
  // Sends density 0 with 2048-byte blocks, but only if BeginReadMethod changed the mode.
  if (g_choice.modeSelected && cdio) ModeSelect(cdio, 0, kDataBlockBytes);
  g_choice = Choice{};
}

bool ReadAudioSectors(CdIo_t* cdio, uint8_t* buffer, lsn_t first, uint32_t count) {
  if (g_choice.active) return ReadWithCommand(cdio, buffer, first, count);
  return cdio_read_audio_sectors(cdio, buffer, first, count) == DRIVER_OP_SUCCESS;
}

// Without an active table method, paranoia keeps the read function it already has.
void InstallReadMethod(cdrom_drive_t* cdda) {
  if (cdda && g_choice.active) cdda->read_audio = ParanoiaRead;
}

}  // namespace drelo
