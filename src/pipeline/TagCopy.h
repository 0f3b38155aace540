// Tags travel with a converted file: the source's tags, in whatever format it carries them (ID3,
// Vorbis comments, FLAC, MP4, ASF, APE), are read through TagLib and written into the output in
// the output's own format. TagLib's exceptions stop here.
#pragma once
#include <string>

#include "pipeline/TrackTask.h"

// Fills the task's title, artist, album, album artist, year, genre and track numbers from the
// source file's tags (fields the source has no tag for stay as they are). False when the file
// has no readable tags.
bool ReadSourceTags(const std::string& source, CTrackTask& task);

// Copies every tag of `source` into `target`. MPEG targets get ID3 version 2.3 (and version 1 when
// `id3v1`), MPEG to MPEG keeps every ID3 frame as it is. True when the target was written (or the
// source has no tags); false with the reason in `error`.
bool CopySourceTags(const std::string& source, const std::string& target, bool id3v1, std::string* error);
