/*
 * Reads and replaces the front-cover image of tagged audio files through TagLib, choosing the tag
 * layout by casting the opened file to each concrete format in turn. On reading, the front cover
 * is preferred and otherwise the first picture is used; Take stores the bytes and a MIME type,
 * sniffing JPEG or PNG when the tag names none. On writing, existing front covers are replaced and
 * the file is saved; MPEG files save themselves so the ID3 version 2 revision follows the
 * configuration. Standalone image files are loaded with a size cap and can be copied beside a
 * track. TagLib exceptions become a false result.
 */
#include "pipeline/Pictures.h"

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <exception>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "metadata/CoverArt.h"
#include "pipeline/TrackTags.h"
#include "core/Paths.h"

namespace {

using TagLib::ByteVector;
using TagLib::String;

// Cap on the size of a picture file read from disk: 32 MiB.
constexpr size_t kMaxPictureBytes = 32 * 1024 * 1024;
constexpr const char* kApeCoverKey = "Cover Art (Front)";

ByteVector Bytes(const std::string& s) { return ByteVector(s.data(), unsigned(s.size())); }
std::string Text(const ByteVector& b) { return std::string(b.data(), b.size()); }

// Recognises only the JPEG and PNG signatures; any other content gives an empty type.
std::string MimeOf(const std::string& bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return "image/jpeg";
  if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return "image/png";
  return "";
}

// An empty image is refused, so a successful read always yields data. A type given by the tag
// wins; otherwise the bytes are sniffed, which may still leave the type empty.
bool Take(const std::string& data, const std::string& mime, EmbeddedPicture& picture) {
  if (data.empty()) return false;
  picture.data = data;
  picture.mimeType = mime.empty() ? MimeOf(data) : mime;
  return true;
}

// FLAC blocks and Ogg comments share the FLAC picture record.
bool FromFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& list, EmbeddedPicture& picture) {
  // The first picture is taken at once, then replaced by the first front cover; later front covers
  // are skipped. Example: types [back, front, front] end on the first front.
  const TagLib::FLAC::Picture* chosen = nullptr;
  for (const TagLib::FLAC::Picture* p : list)
    if (!chosen || p->type() == TagLib::FLAC::Picture::FrontCover) {
      if (chosen && chosen->type() == TagLib::FLAC::Picture::FrontCover) continue;
      chosen = p;
    }
  return chosen && Take(Text(chosen->data()), chosen->mimeType().to8Bit(), picture);
}

// Returns a new heap picture that the caller hands to addPicture.
TagLib::FLAC::Picture* NewFlacPicture(const EmbeddedPicture& picture) {
  auto* p = new TagLib::FLAC::Picture;
  p->setType(TagLib::FLAC::Picture::FrontCover);
  p->setMimeType(picture.mimeType);
  p->setDescription("");
  p->setData(Bytes(picture.data));
  return p;
}

// Only front covers are removed; pictures of other types stay beside the new one.
void ReplaceInXiph(TagLib::Ogg::XiphComment* tag, const EmbeddedPicture& picture) {
  for (TagLib::FLAC::Picture* p : tag->pictureList())
    if (p->type() == TagLib::FLAC::Picture::FrontCover) tag->removePicture(p, true);
  tag->addPicture(NewFlacPicture(picture));
}

bool ReadFromId3(TagLib::ID3v2::Tag* tag, EmbeddedPicture& picture) {
  if (!tag) return false;
  const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
  // The same first-else-first-front-cover choice as for FLAC pictures, skipping frames that are
  // not attached pictures.
  for (TagLib::ID3v2::Frame* f : tag->frameListMap()["APIC"]) {
    auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
    if (!apic) continue;
    if (!chosen || apic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
      if (chosen && chosen->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) continue;
      chosen = apic;
    }
  }
  return chosen && Take(Text(chosen->picture()), chosen->mimeType().to8Bit(), picture);
}

// APE items hold a file name, a zero byte, then the image.
bool ReadFromApe(TagLib::APE::Tag* tag, EmbeddedPicture& picture) {
  if (!tag) return false;
  auto it = tag->itemListMap().find(kApeCoverKey);
  if (it == tag->itemListMap().end()) return false;
  const ByteVector value = it->second.binaryData();
  const int zero = value.find('\0');
  // Without the zero byte the item is ignored; the image after it has no stated type, so its bytes
  // are sniffed.
  return zero >= 0 && Take(Text(value.mid(unsigned(zero) + 1)), "", picture);
}

void ReplaceInApe(TagLib::APE::Tag* tag, const EmbeddedPicture& picture) {
  // Any type other than PNG gets the JPEG file name.
  ByteVector value(picture.mimeType == "image/png" ? "cover.png" : "cover.jpg");
  value.append(char(0));
  value.append(Bytes(picture.data));
  // setItem replaces an existing cover item under the same key.
  tag->setItem(kApeCoverKey, TagLib::APE::Item(kApeCoverKey, value, true));
}

}  // namespace

void SetId3FrontPicture(TagLib::ID3v2::Tag* tag, const EmbeddedPicture& picture) {
  // A copy: removing a frame changes the tag's own list.
  const TagLib::ID3v2::FrameList pictures = tag->frameListMap()["APIC"];
  for (TagLib::ID3v2::Frame* f : pictures) {
    auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
    if (apic && apic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) tag->removeFrame(apic, true);
  }
  auto* apic = new TagLib::ID3v2::AttachedPictureFrame;
  apic->setTextEncoding(String::Latin1);
  apic->setMimeType(picture.mimeType);
  apic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  apic->setPicture(Bytes(picture.data));
  tag->addFrame(apic);
}

bool LoadPictureFile(const std::string& path, EmbeddedPicture& picture) {
  std::string bytes;
  if (path.empty() || !plym::ReadWholeFile(path, bytes, kMaxPictureBytes)) return false;
  const std::string mime = MimeOf(bytes);
  return !mime.empty() && Take(bytes, mime, picture);
}

bool ReadFrontPicture(const std::string& path, EmbeddedPicture& picture) {
  try {
    // Audio properties are not read; only the tags are needed.
    TagLib::FileRef ref(path.c_str(), false);
    TagLib::File* file = ref.file();
    if (!file) return false;
    // The FLAC picture blocks are tried first, then pictures stored in the Xiph comment.
    if (auto* f = dynamic_cast<TagLib::FLAC::File*>(file))
      return FromFlacPictures(f->pictureList(), picture) ||
             (f->hasXiphComment() && FromFlacPictures(f->xiphComment()->pictureList(), picture));
    if (auto* f = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) return FromFlacPictures(f->tag()->pictureList(), picture);
    if (auto* f = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) return FromFlacPictures(f->tag()->pictureList(), picture);
    if (auto* f = dynamic_cast<TagLib::MPEG::File*>(file)) return f->hasID3v2Tag() && ReadFromId3(f->ID3v2Tag(), picture);
    if (auto* f = dynamic_cast<TagLib::MP4::File*>(file)) {
      // Only the first cover is used; a format other than PNG passes no type, so JPEG is found by
      // sniffing.
      if (!f->hasMP4Tag() || !f->tag()->contains("covr")) return false;
      const TagLib::MP4::CoverArtList covers = f->tag()->item("covr").toCoverArtList();
      if (covers.isEmpty()) return false;
      const TagLib::MP4::CoverArt& c = covers.front();
      return Take(Text(c.data()), c.format() == TagLib::MP4::CoverArt::PNG ? "image/png" : "", picture);
    }
    if (auto* f = dynamic_cast<TagLib::ASF::File*>(file)) {
      if (!f->tag()->contains("WM/Picture")) return false;
      // The first valid attribute with image bytes is taken, whatever its picture type.
      for (const TagLib::ASF::Attribute& a : f->tag()->attribute("WM/Picture")) {
        const TagLib::ASF::Picture p = a.toPicture();
        if (p.isValid() && Take(Text(p.picture()), p.mimeType().to8Bit(), picture)) return true;
      }
      return false;
    }
    if (auto* f = dynamic_cast<TagLib::APE::File*>(file)) return f->hasAPETag() && ReadFromApe(f->APETag(), picture);
    if (auto* f = dynamic_cast<TagLib::WavPack::File*>(file)) return f->hasAPETag() && ReadFromApe(f->APETag(), picture);
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

bool EmbedFrontPicture(const std::string& path, const EmbeddedPicture& picture, std::string* error) {
  // An empty picture means there is nothing to embed, which counts as success.
  if (picture.Empty()) return true;
  try {
    TagLib::FileRef ref(path.c_str(), false);
    TagLib::File* file = ref.file();
    if (!file) return true;  // a format without tags (WAV output, a raw AAC stream)
    bool carries = true;
    // Only FLAC picture blocks are replaced; pictures inside a Xiph comment are not touched.
    if (auto* f = dynamic_cast<TagLib::FLAC::File*>(file)) {
      for (TagLib::FLAC::Picture* p : f->pictureList())
        if (p->type() == TagLib::FLAC::Picture::FrontCover) f->removePicture(p, true);
      f->addPicture(NewFlacPicture(picture));
    } else if (auto* f = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
      ReplaceInXiph(f->tag(), picture);
    } else if (auto* f = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
      ReplaceInXiph(f->tag(), picture);
    } else if (auto* f = dynamic_cast<TagLib::MP4::File*>(file)) {
      // The whole "covr" item is replaced by this one cover, so any other covers are dropped.
      TagLib::MP4::CoverArtList covers;
      covers.append(TagLib::MP4::CoverArt(
          picture.mimeType == "image/png" ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG, Bytes(picture.data)));
      f->tag()->setItem("covr", TagLib::MP4::Item(covers));
    } else if (auto* f = dynamic_cast<TagLib::ASF::File*>(file)) {
      TagLib::ASF::Picture p;
      p.setType(TagLib::ASF::Picture::FrontCover);
      p.setMimeType(picture.mimeType);
      p.setPicture(Bytes(picture.data));
      // setAttribute replaces every existing WM/Picture attribute with this one.
      f->tag()->setAttribute("WM/Picture", TagLib::ASF::Attribute(p));
    } else if (auto* f = dynamic_cast<TagLib::APE::File*>(file)) {
      // Passing true creates the APE tag when the file has none.
      ReplaceInApe(f->APETag(true), picture);
    } else if (auto* f = dynamic_cast<TagLib::WavPack::File*>(file)) {
      ReplaceInApe(f->APETag(true), picture);
    } else if (auto* f = dynamic_cast<TagLib::MPEG::File*>(file)) {
      // Only the ID3 version 2 tag changes; a version 1 tag stays as it is.
      SetId3FrontPicture(f->ID3v2Tag(true), picture);
      // An ID3 version 1 tag is written back only when the file already had one. The MPEG branch
      // saves here with the configured revision (4, else 3) and returns without reaching the
      // generic save below.
      const int tags = TagLib::MPEG::File::ID3v2 | (f->hasID3v1Tag() ? TagLib::MPEG::File::ID3v1 : 0);
      if (f->save(tags, TagLib::File::StripNone,
                  Id3v2Version() == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate))
        return true;
      carries = false;
      if (error) *error = "the picture could not be written to " + path;
      return false;
    } else {
      // A format that carries no pictures is left unsaved, and the call reports success.
      carries = false;
    }
    if (!carries) return true;
    if (file->save()) return true;
    if (error) *error = "the picture could not be written to " + path;
    return false;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

// True whenever nothing needs writing (setting off, no loadable image, or a cover already
// present); false only when the write itself fails.
bool WriteCoverBeside(const std::string& coverFile, const std::string& track) {
  EmbeddedPicture cover;
  if (!CoverFileEnabled() || !LoadPictureFile(coverFile, cover)) return true;
  const std::string target = plym::SplitPath(track).dir + (cover.mimeType == "image/png" ? "cover.png" : "cover.jpg");
  if (plym::FileExists(target)) return true;  // the folder's own cover stays
  return plym::WriteFileAtomically(target, cover.data, 0644);
}
