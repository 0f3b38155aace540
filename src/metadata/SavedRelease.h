// The album taken from a MusicBrainz release, kept for the disc: its names, the release's
// identifiers, the track artists and ISRCs, and the cover image. The local CDDB store cannot hold
// these, so they live beside it ("MusicBrainz/<disc ID>.json" in the local CDDB folder) and the
// album record's read adds them to what the local sources gave.
#pragma once
#include <string>

class CDInfo;

// Where the album of the record's disc is kept ("" for a table of contents without a disc ID).
std::string SavedReleasePath(const CDInfo& info);
// Writes the record's album (its release, names and cover); false when it could not be written.
bool SaveRelease(const CDInfo& info, std::string* error = nullptr);
// Adds the saved release of the disc to the record: the identifiers, track artists and cover,
// and with `texts` also the names. False when none is saved (or it cannot be read).
bool ReadSavedRelease(CDInfo& info, bool texts);
