/*
 * Builds a ripped track's tags from its task and writes them into the encoder's output.
 * TrackTagValues produces the key/value list in the conventions of one TagStyle. WriteTrackTags
 * sends MPEG files to the ID3 writer and writes everything else through TagLib's property map,
 * after erasing every managed key so that earlier values go. Properties that TagLib cannot map for
 * MP4 and ASF are set as native items by SetUnmapped. The front cover is embedded in a second
 * step, once the tags are saved.
 */
#include "pipeline/TrackTags.h"

#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/asftag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/rifffile.h>
#include <taglib/aifffile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/tpropertymap.h>

#include <cstdio>
#include <exception>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/TextUtil.h"
#include "encoders/AlbumComments.h"
#include "pipeline/ID3Tag.h"
#include "pipeline/Pictures.h"

namespace {

std::string Number(int n) { return std::to_string(n); }

std::string Pair(int n, int total) { return total > 0 ? Number(n) + "/" + Number(total) : Number(n); }

TagLib::StringList ToList(const std::vector<std::string>& values) {
  TagLib::StringList list;
  for (const std::string& v : values) list.append(TagLib::String(v, TagLib::String::UTF8));
  return list;
}

}  // namespace

// Any setting other than 4 yields 3.
int Id3v2Version() { return Config().Ini().GetValue("General", "ID3V2Version", 3) == 4 ? 4 : 3; }

std::string KnownGenre(const std::string& genre) {
  // The result is also empty when the genre equals, ignoring case, the language string that
  // GetString(3127) returns.
  return genre.empty() || plym::EqualsNoCase(genre, GetString(3127)) ? std::string() : genre;
}

const std::vector<std::string>& ManagedTagKeys() {
  // The list is built once, on the first call, and the returned reference stays valid from then
  // on.
  static const std::vector<std::string> keys = {
      "TITLE", "ARTIST", "ALBUM", "ALBUMARTIST", "COMPILATION", "TRACKNUMBER", "TRACKTOTAL", "TOTALTRACKS",
      "DISCNUMBER", "DISCTOTAL", "TOTALDISCS", "DATE", "GENRE", "ISRC", "COMMENT", "ENCODEDBY", "ENCODER",
      "ENCODING", "LABEL", "CATALOGNUMBER", "BARCODE", "RELEASECOUNTRY", "MEDIA", "DISCID", "MUSICBRAINZ_ALBUMID",
      "MUSICBRAINZ_RELEASEGROUPID", "MUSICBRAINZ_TRACKID", "MUSICBRAINZ_RELEASETRACKID", "MUSICBRAINZ_ARTISTID",
      "MUSICBRAINZ_ALBUMARTISTID", "MUSICBRAINZ_DISCID", "MUSICBRAINZ DISC ID"};
  return keys;
}

TagValues TrackTagValues(const CTrackTask& t, TagStyle style) {
  const CConfig& config = Config();
  const CTrackTagFacts& f = t.m_facts;
  TagValues tags;
  auto add = [&](const char* key, const std::string& value) {
    // Empty values and lists are dropped, so a missing fact never writes an empty tag.
    if (!value.empty()) tags.push_back({key, {value}});
  };
  auto addAll = [&](const char* key, const std::vector<std::string>& values) {
    if (!values.empty()) tags.push_back({key, values});
  };
  // The offset shifts both numbers: track 3 of 12 with offset 10 becomes 13 and 22.
  const int track = t.m_nTrackNumber + t.m_nTrackOffset;
  const int total = t.m_nTotalTracks + t.m_nTrackOffset;

  add("TITLE", t.m_strTrackName);
  add("ARTIST", t.m_strArtist);
  add("ALBUM", t.m_strAlbum);
  add("ALBUMARTIST", t.m_strAlbumArtist);
  if (f.compilation) add("COMPILATION", "1");
  // Track number 0 means no number, so no TRACKNUMBER is written in any style.
  if (t.m_nTrackNumber != 0) {
    switch (style) {
      case TagStyle::Id3: add("TRACKNUMBER", FormatTrackNumber(track, total, config.ID3V2TrackNumber)); break;
      case TagStyle::Xiph:
        add("TRACKNUMBER", Number(track));
        if (total > 0) add("TRACKTOTAL", Number(total));
        break;
      case TagStyle::Asf: add("TRACKNUMBER", Number(track)); break;
      case TagStyle::Ape:
      // APE and MP4 take "n/N", or just "n" when the total is not positive.
      case TagStyle::Mp4: add("TRACKNUMBER", Pair(track, total)); break;
    }
  }
  if (f.discNumber > 0) {
    if (style == TagStyle::Xiph) {
      add("DISCNUMBER", Number(f.discNumber));
      if (f.discTotal > 0) add("DISCTOTAL", Number(f.discTotal));
    } else {
      add("DISCNUMBER", Pair(f.discNumber, f.discTotal));
    }
  }
  // A full release date wins over the bare year.
  add("DATE", f.date.empty() ? t.m_strYear : f.date);
  add("GENRE", KnownGenre(t.m_strGenre));
  add("ISRC", f.isrc);
  add("COMMENT", config.ID3Comment);
  // The program that made the file: ENCODING in ID3 (TSSE), ENCODER in Vorbis comments and APE,
  // ENCODEDBY in MP4 (its encoding tool); ASF keeps the encoder's own settings text.
  const std::string program = "Plym Audio CD Ripper " + config.GetDottedVersion();
  // ENCODEDBY holds the program name only in MP4; in every other style it holds the ID3EncodedBy
  // setting.
  add("ENCODEDBY", style == TagStyle::Mp4 ? program : config.ID3EncodedBy);
  if (style == TagStyle::Id3) add("ENCODING", program);
  if (style == TagStyle::Xiph || style == TagStyle::Ape) add("ENCODER", program);
  add("LABEL", f.label);
  add("CATALOGNUMBER", f.catalogNumber);
  add("BARCODE", f.barcode);
  add("RELEASECOUNTRY", f.country);
  add("MEDIA", f.media);
  if (t.m_dwCddbId != 0) {
    char id[16];
    // Eight lowercase hex digits, zero-padded.
    std::snprintf(id, sizeof id, "%08x", t.m_dwCddbId);
    add("DISCID", id);
  }
  add("MUSICBRAINZ_ALBUMID", f.releaseId);
  add("MUSICBRAINZ_RELEASEGROUPID", f.releaseGroupId);
  add("MUSICBRAINZ_TRACKID", f.recordingId);  // the recording, as the usual readers take it
  add("MUSICBRAINZ_RELEASETRACKID", f.trackId);
  addAll("MUSICBRAINZ_ARTISTID", f.artistIds);
  addAll("MUSICBRAINZ_ALBUMARTISTID", f.albumArtistIds);
  // ID3 keeps it in a TXXX frame named like TagLib's other MusicBrainz frames.
  add(style == TagStyle::Id3 ? "MUSICBRAINZ DISC ID" : "MUSICBRAINZ_DISCID", f.discId);
  return tags;
}

namespace {

bool IsMpeg(const std::string& path) {
  const std::string ext = plym::ToLowerText(plym::SplitPath(path).ext);
  return ext == "mp3" || ext == "mp2" || ext == "mp1";
}

// The ID3 tags: the frames of the ID3 writer (version 1, MCDI, TLEN, the genre rules) plus the
// other properties and the cover.
bool WriteMpegTags(const CTrackTask& task, const std::string& path, bool encoderV1, bool encoderV2, std::string* error) {
  const CConfig& cfg = Config();
  // Bit 1 asks for version 1 and bit 2 for version 2; 0 means no tag at all, which counts as
  // success.
  const int versions = Id3VersionsToWrite(cfg.ID3Version, encoderV1, encoderV2);
  if (versions == 0) return true;
  CID3Tag tag(path);
  FillId3Tag(tag, task);
  tag.m_bWriteV1 = versions & 1;
  tag.m_bWriteV2 = versions & 2;
  for (auto& [key, values] : TrackTagValues(task, TagStyle::Id3)) {
    // What the ID3 writer sets itself, by its own rules.
    static const char* const kOwn[] = {"TITLE", "ARTIST", "ALBUM", "TRACKNUMBER", "COMMENT", "ENCODEDBY", "GENRE", "DATE"};
    bool own = false;
    // Keys in kOwn are left to the ID3 writer's own rules; every other key goes to m_extra.
    for (const char* k : kOwn) own = own || key == k;
    if (!own) tag.m_extra.push_back({key, values});
  }
  LoadPictureFile(task.m_facts.coverFile, tag.m_picture);
  // SaveTag_v2 reports success with 1.
  if (tag.SaveTag_v2() == 1) return true;
  if (error) *error = "the ID3 tag could not be written to " + path;
  return false;
}

TagStyle StyleOf(TagLib::File* file) {
  // The checks run from the most specific formats down; any file not matched is treated as a
  // Vorbis-comment format.
  if (dynamic_cast<TagLib::MP4::File*>(file)) return TagStyle::Mp4;
  if (dynamic_cast<TagLib::ASF::File*>(file)) return TagStyle::Asf;
  if (dynamic_cast<TagLib::APE::File*>(file) || dynamic_cast<TagLib::WavPack::File*>(file) ||
      dynamic_cast<TagLib::MPC::File*>(file))
    return TagStyle::Ape;
  return TagStyle::Xiph;  // FLAC, Ogg Vorbis, Opus, Speex, Ogg FLAC
}

// What TagLib's property map has no place for in MP4 and ASF goes under the names other
// programs use there.
void SetUnmapped(TagLib::File* file, const TagLib::PropertyMap& unmapped) {
  auto name = [](const TagLib::String& key, const char* mp4, const char* asf, bool forMp4) {
    // Only the disc ID is renamed; every other key keeps its TagLib name.
    if (key == "MUSICBRAINZ_DISCID") return TagLib::String(forMp4 ? mp4 : asf);
    return key;
  };
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
    // Each leftover property becomes an iTunes freeform item that carries all its values.
    for (const auto& [key, values] : unmapped)
      mp4->tag()->setItem("----:com.apple.iTunes:" + name(key, "MusicBrainz Disc Id", "", true), TagLib::MP4::Item(values));
  } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file)) {
    for (const auto& [key, values] : unmapped) {
      // The compilation flag becomes a boolean attribute whatever its text; other keys keep only
      // their first value.
      if (key == "COMPILATION")
        asf->tag()->setAttribute("WM/IsCompilation", TagLib::ASF::Attribute(true));
      else if (!values.isEmpty())
        asf->tag()->setAttribute(name(key, "", "MusicBrainz/Disc Id", false), TagLib::ASF::Attribute(values.front()));
    }
  }
}

}  // namespace

bool WriteTrackTags(const CTrackTask& task, const std::string& path, bool encoderV1, bool encoderV2,
                    std::string* error) {
  if (IsMpeg(path)) return WriteMpegTags(task, path, encoderV1, encoderV2, error);
  try {
    bool saved = true;
    {
      TagLib::FileRef ref(path.c_str(), false);
      TagLib::File* file = ref.file();
      // WAV and AIFF output carries no tags; a raw AAC stream or an unknown format cannot.
      if (!file || dynamic_cast<TagLib::RIFF::File*>(file)) return true;
      TagLib::PropertyMap map = file->properties();
      // Clearing every managed key first removes other spellings of the same facts left by an
      // earlier write, such as TOTALTRACKS beside TRACKTOTAL.
      for (const std::string& key : ManagedTagKeys()) map.erase(key);
      for (const auto& [key, values] : TrackTagValues(task, StyleOf(file))) map.replace(key, ToList(values));
      // setProperties returns what the format could not store, and that goes to the native items.
      SetUnmapped(file, file->setProperties(map));
      saved = file->save();
    }
    if (!saved) {
      if (error) *error = "the tags could not be written to " + path;
      return false;
    }
    EmbeddedPicture cover;
    // A cover file that cannot be loaded skips the picture, and the call still counts as a
    // success.
    if (LoadPictureFile(task.m_facts.coverFile, cover)) return EmbedFrontPicture(path, cover, error);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}
