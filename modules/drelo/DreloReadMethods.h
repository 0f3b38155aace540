// Read methods of the drive table: how a system drive is asked for audio sectors (READ CD variants,
// READ(10) after a MODE SELECT of density and block size, vendor commands), padded for ATAPI or
// not, and which byte order the drive delivers. Drive type "Generic" leaves the choice to libcdio;
// "Custom" uses the record's drive table; the named types use their make's usual method.
//
// Disc images have no drive to command: they read exactly with every method that exists, and a
// method without a counterpart fails on them too, so a drive table behaves the same everywhere.
#pragma once
#include <cstddef>
#include <cstdint>

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>

#include "Drelo.h"

namespace drelo {

struct Drive;

// Picks the method of the record for this extraction and prepares the drive for it. False (with
// the reason logged) when the method cannot be used.
bool BeginReadMethod(const Drive& drive, CdIo_t* cdio);
// Puts the drive's block size back; forgets the method.
void EndReadMethod(CdIo_t* cdio);
// Reads `count` audio sectors with the chosen method (libcdio's own read when there is none).
bool ReadAudioSectors(CdIo_t* cdio, uint8_t* buffer, lsn_t first, uint32_t count);
// Makes paranoia read through the chosen method too.
void InstallReadMethod(cdrom_drive_t* cdda);
// Turns audio the drive delivers big-endian into the little-endian samples callers expect.
void ToNativeByteOrder(uint8_t* buffer, size_t bytes);

}  // namespace drelo
