// The front cover of a MusicBrainz release from the Cover Art Archive: the archive's list of the
// release's images (JSON) names the front image and its thumbnails; the one of the configured size
// is fetched once and kept in the cover cache.
#pragma once
#include <string>

class CCancelToken;
class CDInfo;

// The settings, in section "MusicBrainz" of the settings file: CoverArt (1: fetch covers),
// CoverArtServer (default https://coverartarchive.org), CoverArtSize (250, 500 or 1200 pixels; 0
// the original image; default 500) and CoverFile (1: "cover.jpg" beside ripped tracks).
bool CoverArtEnabled();
std::string CoverArtServer();
int CoverArtSize();
bool CoverFileEnabled();

// The folder of fetched covers (with a trailing '/').
std::string CoverArtCacheDir();

// The cached or fetched front cover of the release (a JPEG or PNG file); false with the reason in
// `problem` when the archive has none or could not be asked.
bool FetchFrontCover(const std::string& releaseId, CCancelToken* cancel, std::string& file, std::string& problem);

// For an album taken from a MusicBrainz release: when CoverArt is on and no cover is set yet,
// fetches the release's front cover and sets it. True when the album has a cover afterwards.
bool FetchAlbumCover(CDInfo& album, CCancelToken* cancel = nullptr, std::string* problem = nullptr);

// An image the user chose for the album: copied into the cover cache (the original may move), as
// "<disc ID>-chosen.jpg|png". False with the reason when it is not a JPEG or PNG file.
bool StoreChosenCover(const std::string& source, const CDInfo& album, std::string& stored, std::string& problem);

// "image/jpeg" or "image/png" by the file's first bytes; "" for anything else.
std::string ImageMimeType(const std::string& bytes);
