// Complete standard tags of a ripped track, written through TagLib's property interface into the
// format the encoder produced: FLAC, Ogg Vorbis and Opus (Vorbis comments), MPEG (ID3 version 1
// and 2, with the MCDI and TLEN frames), APE and WavPack (APE tags), ASF and MP4. Each format gets
// the keys and number forms its readers expect (ID3 "n/N" as the ID3V2TrackNumber setting says,
// Vorbis TRACKNUMBER and TRACKTOTAL apart), the album's front cover where the format carries
// pictures, and no placeholder values (a genre of "Unknown" is no genre).
//
// To add a tag: give it a line in TrackTagValues (and its key in ManagedTagKeys when a rewrite
// must replace it).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "pipeline/TrackTask.h"

// The key and number conventions of a tag format.
enum class TagStyle { Id3, Xiph, Ape, Asf, Mp4 };

using TagValues = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The track's tags in TagLib's property keys, as `style` writes them; empty values are left out.
TagValues TrackTagValues(const CTrackTask& task, TagStyle style);
// Every key TrackTagValues may give in any style, and the other spellings of the same facts:
// writing the tags replaces them all.
const std::vector<std::string>& ManagedTagKeys();
// The ID3 version 2 tags' minor version: 3 (the default, read everywhere) or 4, setting
// "ID3V2Version" of section "General".
int Id3v2Version();
// The genre to write: "" for none or the "Unknown" placeholder.
std::string KnownGenre(const std::string& genre);

// Writes the tags and the cover of `task` into `file` (the encoder's output, possibly under a
// temporary name that keeps the extension). MPEG files get the ID3 versions the "ID3Version"
// setting and the encoder's capabilities allow; formats without tags (WAV) are left alone.
// False with the reason when the file could not be written.
bool WriteTrackTags(const CTrackTask& task, const std::string& file, bool encoderV1, bool encoderV2,
                    std::string* error = nullptr);
