// Read methods of the drive table: how a system drive is asked for audio sectors (READ CD variants,
// READ(10) after a MODE SELECT of density and block size, vendor commands), padded to ATAPI packets
// or not. Drive type "Generic" leaves the choice to libcdio; "Custom" uses the record's drive table;
// the named types use their make's usual method. (The byte order of the table is applied by the
// extraction; disc images have no drive to command and read exactly in every mode.)
#pragma once
#include <cstddef>
#include <cstdint>

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>

#include "Drelo.h"

namespace drelo {

// Picks the method of the record for this extraction and prepares the drive for it. False (with
// the reason set as the library's error) when the method cannot be used.
bool BeginReadMethod(const DR_DriveParams& params, CdIo_t* cdio);
// Puts the drive's block size back; forgets the method.
void EndReadMethod(CdIo_t* cdio);
// Reads `count` audio sectors with the chosen method (libcdio's own read when there is none).
bool ReadAudioSectors(CdIo_t* cdio, uint8_t* buffer, lsn_t first, uint32_t count);
// Makes paranoia read through the chosen method too.
void InstallReadMethod(cdrom_drive_t* cdda);

}  // namespace drelo
