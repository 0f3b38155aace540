/*
 * Carries tags from a source audio file to a converted output through TagLib, and fills a track
 * task from a source's tags. ReadSourceTags reads the source's property map and overwrites only
 * the task fields for which the source has a non-empty value. CopySourceTags passes MPEG-to-MPEG
 * copies to the ID3 writer whole. For other pairs it merges the source's properties over the
 * target's own, drops keys that describe the source's encoding, saves, and only then embeds the
 * source's front cover. TagLib exceptions are caught and turned into a false result.
 */
#include "pipeline/TagCopy.h"

#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

#include <cstdlib>
#include <exception>

#include "core/TextClean.h"
#include "pipeline/FileNaming.h"
#include "core/Config.h"
#include "pipeline/ID3Tag.h"
#include "pipeline/Pictures.h"
#include "pipeline/TrackTags.h"

namespace {

// Returns the first value of `key` as UTF-8, or "" when the key is absent or has no values.
std::string First(const TagLib::PropertyMap& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->second.isEmpty()) return {};
  return it->second.front().to8Bit(true);
}

bool IsMpegFile(const std::string& path) {
  std::string ext = FileNameOf(path);
  size_t dot = ext.rfind('.');
  if (dot == std::string::npos) return false;
  ext = ext.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == "mp3" || ext == "mp2" || ext == "mp1";
}

// "3/12" -> 3 and 12.
void SplitNumber(const std::string& text, int32_t& number, int32_t& total) {
  // atoi stops at the slash, so "3/12" gives 3 here and the text after the slash gives 12; "7"
  // gives 7 and a total of 0.
  number = int32_t(std::atoi(text.c_str()));
  size_t slash = text.find('/');
  total = slash == std::string::npos ? 0 : int32_t(std::atoi(text.c_str() + slash + 1));
}

// The target's own tags (what the encoder wrote), with the source's in their place where both have
// one.
TagLib::PropertyMap Merged(TagLib::PropertyMap target, const TagLib::PropertyMap& source) {
  // A key present in both maps takes the source's whole value list; target keys the source lacks
  // survive.
  for (const auto& [key, values] : source) target[key] = values;
  return target;
}

}  // namespace

bool ReadSourceTags(const std::string& source, CTrackTask& task) {
  try {
    TagLib::FileRef file(source.c_str(), false);
    if (file.isNull() || !file.file()) return false;
    TagLib::PropertyMap map = file.file()->properties();
    if (map.isEmpty()) return false;
    auto set = [&](std::string& field, const char* key) {
      // An empty cleaned value leaves the field as it was, so a blank source tag never erases a
      // name already in the task.
      std::string value = plym::CleanText(First(map, key));
      if (!value.empty()) field = value;
    };
    set(task.m_strTrackName, "TITLE");
    set(task.m_strArtist, "ARTIST");
    set(task.m_strAlbum, "ALBUM");
    set(task.m_strAlbumArtist, "ALBUMARTIST");
    set(task.m_strYear, "DATE");
    set(task.m_strGenre, "GENRE");
    std::string track = First(map, "TRACKNUMBER");
    if (!track.empty()) SplitNumber(track, task.m_nTrackNumber, task.m_nTotalTracks);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CopySourceTags(const std::string& source, const std::string& target, bool id3v1, std::string* error) {
  try {
    if (IsMpegFile(source) && IsMpegFile(target)) {
      if (CID3Tag::CopyTags(source, target) == 1) return true;
      if (error) *error = "the ID3 tags could not be copied";
      return false;
    }
    TagLib::FileRef from(source.c_str(), false);
    if (from.isNull() || !from.file()) return true;  // nothing to copy
    TagLib::PropertyMap map = from.file()->properties();
    map.removeEmpty();
    EmbeddedPicture cover;
    const bool hasCover = ReadFrontPicture(source, cover);
    // What describes the source's own encoding does not travel: the encoder and its settings,
    // the length and the gapless information of another codec.
    for (const char* key : {"ENCODING", "ENCODER", "ENCODERSETTINGS", "ENCODER_OPTIONS", "LENGTH", "ITUNSMPB",
                            "ITUNNORM"})
      map.erase(key);
    // With no properties left, only the cover is written, if there is one; a source with neither
    // counts as success.
    if (map.isEmpty()) return !hasCover || EmbedFrontPicture(target, cover, error);
    bool saved = false;
    if (IsMpegFile(target)) {
      TagLib::MPEG::File to(target.c_str(), false);
      if (to.isValid()) {
        to.setProperties(Merged(to.properties(), map));
        // ID3 version 2 is always written and version 1 only on request; the minor version follows
        // the ID3V2Version setting.
        int tags = TagLib::MPEG::File::ID3v2 | (id3v1 ? TagLib::MPEG::File::ID3v1 : 0);
        saved = to.save(tags, TagLib::File::StripNone, Id3v2Version() == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3,
                        TagLib::File::DoNotDuplicate);
      }
    } else {
      TagLib::FileRef to(target.c_str(), false);
      if (!to.isNull() && to.file()) {
        to.file()->setProperties(Merged(to.file()->properties(), map));
        saved = to.save();
      }
    }
    // An invalid MPEG target also ends up here, because saved stays false.
    if (!saved && error) *error = "the tags could not be written to " + target;
    // Pictures are no properties: the front cover travels on its own.
    if (saved && hasCover) saved = EmbedFrontPicture(target, cover, error);
    return saved;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}
