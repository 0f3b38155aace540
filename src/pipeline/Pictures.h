// Embedded pictures in every format TagLib writes that carries them: FLAC PICTURE blocks, Ogg
// Vorbis/Opus METADATA_BLOCK_PICTURE comments, ID3 APIC frames, MP4 "covr" items, ASF WM/Picture
// attributes and APE "Cover Art (Front)" items. TagLib's exceptions stop here.
#pragma once
#include <string>

namespace TagLib::ID3v2 {
class Tag;
}

struct EmbeddedPicture {
  std::string mimeType;  // "image/jpeg" or "image/png"
  std::string data;
  bool Empty() const { return data.empty(); }
};

// The picture file (JPEG or PNG, at most 32 MB); false when it is not one.
bool LoadPictureFile(const std::string& path, EmbeddedPicture& picture);
// The file's front cover (else its first picture); false when it has none.
bool ReadFrontPicture(const std::string& file, EmbeddedPicture& picture);
// Replaces the file's front cover by `picture`; true when written, or when the format carries no
// pictures (nothing to do); false with the reason when the file could not be written.
bool EmbedFrontPicture(const std::string& file, const EmbeddedPicture& picture, std::string* error);

// Replaces the front cover (APIC) frame of an ID3 version 2 tag.
void SetId3FrontPicture(TagLib::ID3v2::Tag* tag, const EmbeddedPicture& picture);

// With the CoverFile setting on: the album's cover as "cover.jpg" (or "cover.png") in the folder of
// `track`, unless that folder has one already. False when it could not be written.
bool WriteCoverBeside(const std::string& coverFile, const std::string& track);
