// The album fields that Ogg Vorbis and FLAC files carry as Vorbis comments.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "encoders/EncoderTask.h"

// The track number as the ID3V2TrackNumber setting formats it: 0 "7", 1 "7/12", 2 "07", 3 "07/12".
std::string FormatTrackNumber(int track, int total, int style);

// NAME/value pairs in the order they are written: COMMENT (setting ID3Comment), TITLE, ARTIST,
// ALBUM, TRACKNUMBER and TRACKTOTAL (not for track 0; zero-padded when ID3V2TrackNumber pads),
// ENCODEDBY (setting ID3EncodedBy), GENRE (not the "Unknown" placeholder), DATE. Empty values are
// left out; no task gives no comments. Values are UTF-8.
std::vector<std::pair<std::string, std::string>> AlbumComments(const CEncoderTask* task);
