/*
 * Reads and writes the ID3 tags of MPEG files with TagLib on behalf of CID3Tag, whose fields hold
 * the track's text. FillId3Tag fills those fields from a track task and the configuration.
 * WriteId3Tag chooses which tag versions to write and calls SaveTag_v2. SaveTag_v2 first edits the
 * version 2 frames (extra properties, then the fixed fields), then the version 1 tag, and saves
 * both in one call. LoadTag reads the fields back, with version 2 values overriding version 1
 * ones. CopyTags copies tags from one file to another, and ReserveId3TagSpace writes an empty,
 * padded version 2.3 tag.
 */
#include "pipeline/ID3Tag.h"

#include <algorithm>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unknownframe.h>

#include <cstdio>
#include <exception>

#include "core/Config.h"
#include "core/Language.h"
#include "core/TextUtil.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "pipeline/GenreLookup.h"
#include "pipeline/TrackTags.h"

namespace {

using TagLib::ByteVector;
using TagLib::String;
namespace ID3v2 = TagLib::ID3v2;

// Converts in both directions through UTF-8.
String ToTagString(const std::string& s) { return String(s, String::UTF8); }
std::string FromTagString(const String& s) { return s.to8Bit(true); }

// Removing the old frames first leaves exactly one frame with this id, stored as UTF-16.
void SetTextFrame(ID3v2::Tag* tag, const char* id, const std::string& text) {
  tag->removeFrames(id);
  auto* frame = new ID3v2::TextIdentificationFrame(id, String::UTF16);
  frame->setText(ToTagString(text));
  tag->addFrame(frame);
}

// Builds the MCDI frame by hand: the four-byte id, a synchsafe size of kTocBlockSize (the length
// McdiFrameData returns, so header and body agree), two zero flag bytes, then the body. It is
// wrapped as an UnknownFrame so those bytes are used as they are.
ID3v2::Frame* MakeMcdiFrame(const std::string& tocText) {
  ByteVector data("MCDI");
  data.append(ID3v2::SynchData::fromUInt(uint32_t(kTocBlockSize)));
  data.append(ByteVector(2, '\0'));
  std::string fields = McdiFrameData(tocText);
  data.append(ByteVector(fields.data(), unsigned(fields.size())));
  return new ID3v2::UnknownFrame(data);
}

// Text of the first frame with this id, or "" when there is none.
std::string FrameText(ID3v2::Tag* tag, const char* id) {
  const auto& list = tag->frameListMap()[id];
  return list.isEmpty() ? std::string() : FromTagString(list.front()->toString());
}

}  // namespace

std::string McdiFrameData(const std::string& tocText) {
  // Puts each character at an even index with a zero byte after it, so ASCII TOC text reads as
  // UTF-16LE; at most 402 characters are taken and the rest of the block stays zero.
  std::string data(kTocBlockSize, '\0');
  size_t n = std::min<size_t>(tocText.size(), 402);
  for (size_t i = 0; i < n; ++i) data[2 * i] = tocText[i];
  return data;
}

// For track 3 of 12, format 1 gives "3/12", 2 gives "03", 3 gives "03/12" and any other value
// gives "3".
std::string TrackFrameText(unsigned track, unsigned total, int format) {
  char buf[32];
  switch (format) {
    case 1: std::snprintf(buf, sizeof buf, "%u/%u", track, total); break;
    case 2: std::snprintf(buf, sizeof buf, "%02u", track); break;
    case 3: std::snprintf(buf, sizeof buf, "%02u/%02u", track, total); break;
    default: std::snprintf(buf, sizeof buf, "%u", track); break;
  }
  return buf;
}

// Bit 1 of the result is version 1 and bit 2 is version 2. For example, v = 3 with an encoder that
// supports only version 1 gives 1, and with one that supports both gives 3; otherwise the bits of
// v are used as they are.
int Id3VersionsToWrite(int v, bool encoderV1, bool encoderV2) {
  if (v <= 0 || (!encoderV1 && !encoderV2)) return 0;
  if (encoderV1 && !encoderV2 && v >= 2) return 1;
  return v & 3;
}

void CID3Tag::Init() {
  m_strTitle.clear();
  m_strArtist.clear();
  m_strAlbum.clear();
  m_strYear.clear();
  m_strComment.clear();
  m_strEncodedBy.clear();
  m_strCDIdentifier.clear();
  m_strGenre.clear();
  m_strLength.clear();
  m_nTrack = m_nTotalTracks = 0;
  m_bWriteV1 = m_bWriteV2 = false;
  m_strDate.clear();
  m_extra.clear();
  m_picture = EmbeddedPicture();
}

// Only checks that the file opens for reading and writing; returns 1 if it does, else 0.
int CID3Tag::OpenFile() {
  FILE* f = std::fopen(m_strFileName.c_str(), "r+b");
  if (!f) {
    PLYM_TRACE0(TraceModule::ID3Tag, "CID3Tag::OpenFile() Could not open file %s\n", m_strFileName.c_str());
    return 0;
  }
  std::fclose(f);
  return 1;
}

int CID3Tag::SaveTag_v2() {
  const char* failure = nullptr;
  try {
    TagLib::MPEG::File file(m_strFileName.c_str(), false);
    if (!file.isValid() || file.readOnly()) {
      failure = "file cannot be opened for writing";
    } else {
      // Remembered so that an existing version 2 tag that is not wanted can be stripped after
      // saving.
      bool hadV2 = file.hasID3v2Tag();
      ID3v2::Tag* v2 = file.ID3v2Tag(true);
      // The other properties first: the property map knows one DATE, and setting it back would
      // fold the version 2.3 date frames (TYER and TDAT) into the year alone.
      if (!m_extra.empty()) {
        TagLib::PropertyMap properties = v2->properties();
        for (const auto& [key, values] : m_extra) {
          TagLib::StringList list;
          for (const std::string& v : values) list.append(ToTagString(v));
          // Each extra key replaces all of that key's earlier values.
          properties.replace(key, list);
        }
        v2->setProperties(properties);
      }
      if (!m_strArtist.empty()) {
        // The album artist (TPE2) stays when the extra properties have just set it.
        const bool albumArtist = std::any_of(m_extra.begin(), m_extra.end(), [](const auto& e) { return e.first == "ALBUMARTIST"; });
        // All artist-type frames are removed so that only TPE1 carries the artist; TPE2 is kept
        // when ALBUMARTIST came in through the properties.
        for (const char* id : {"TPE1", "TPE2", "TPE3", "TCOM"})
          if (!albumArtist || std::string(id) != "TPE2") v2->removeFrames(id);
        SetTextFrame(v2, "TPE1", m_strArtist);
      }
      if (!m_strAlbum.empty()) SetTextFrame(v2, "TALB", m_strAlbum);
      if (!m_strTitle.empty()) SetTextFrame(v2, "TIT2", m_strTitle);
      if (m_nV2Version == 4) {
        // Version 2.4 has one date frame; TagLib reads an old TYER as TDRC.
        const std::string date = m_strDate.size() > m_strYear.size() ? m_strDate : m_strYear;
        if (!date.empty()) {
          v2->removeFrames("TYER");
          SetTextFrame(v2, "TDRC", date);
        }
      } else if (!m_strYear.empty()) {
        SetTextFrame(v2, "TYER", m_strYear);
        // A date of "2001-05-17" with year "2001" gives TDAT "1705"; this is written only when the
        // date is 10 characters and begins with the year.
        if (m_strDate.size() == 10 && m_strDate.compare(0, 4, m_strYear) == 0)  // day and month: DDMM
          SetTextFrame(v2, "TDAT", m_strDate.substr(8, 2) + m_strDate.substr(5, 2));
      }
      if (!m_strComment.empty()) {
        v2->removeFrames("COMM");
        // Writes a single comment frame, in English with an empty description.
        auto* comm = new ID3v2::CommentsFrame(String::UTF16);
        comm->setLanguage("eng");
        comm->setDescription("");
        comm->setText(ToTagString(m_strComment));
        v2->addFrame(comm);
      }
      if (!m_strEncodedBy.empty()) SetTextFrame(v2, "TENC", m_strEncodedBy);
      if (!m_strCDIdentifier.empty()) {
        v2->removeFrames("MCDI");
        v2->addFrame(MakeMcdiFrame(m_strCDIdentifier));
      }
      if (m_nTrack != 0) SetTextFrame(v2, "TRCK", TrackFrameText(m_nTrack, m_nTotalTracks, m_nTrackFormat));
      if (!m_picture.Empty()) SetId3FrontPicture(v2, m_picture);

      int tags = 0;
      if (m_bWriteV1) {
        TagLib::ID3v1::Tag* v1 = file.ID3v1Tag(true);
        if (!m_strTitle.empty()) v1->setTitle(ToTagString(m_strTitle));
        if (!m_strArtist.empty()) v1->setArtist(ToTagString(m_strArtist));
        if (!m_strAlbum.empty()) v1->setAlbum(ToTagString(m_strAlbum));
        // atoi turns a non-numeric year into 0.
        if (!m_strYear.empty()) v1->setYear(unsigned(std::atoi(m_strYear.c_str())));
        if (!m_strComment.empty()) v1->setComment(ToTagString(m_strComment));
        if (m_nTrack != 0) v1->setTrack(m_nTrack);
        int number = Id3v1GenreNumber(m_strGenre);
        // 255 means the table has no number for the genre, and the version 1 genre is then left as
        // it was.
        if (number != 255) {
          v1->setGenreNumber(unsigned(number));
          char buf[16];
          std::snprintf(buf, sizeof buf, "(%d)", number);
          SetTextFrame(v2, "TCON", buf);
        }
        tags |= TagLib::MPEG::File::ID3v1;
      }
      if (m_bWriteV2) {
        // When version 2 is written, TCON holds the genre name, replacing any frame set above; an
        // empty genre leaves no TCON at all.
        v2->removeFrames("TCON");
        if (!m_strGenre.empty()) SetTextFrame(v2, "TCON", m_strGenre);
        if (!m_strLength.empty()) SetTextFrame(v2, "TLEN", m_strLength);
        tags |= TagLib::MPEG::File::ID3v2;
      }
      // With no versions chosen, nothing is saved and this still counts as success; StripNone
      // keeps whichever tag is not being saved.
      bool ok = tags == 0 || file.save(tags, TagLib::File::StripNone, m_nV2Version == 4 ? ID3v2::v4 : ID3v2::v3,
                                       TagLib::File::DoNotDuplicate);
      // An old version 2 tag is stripped only after a successful save.
      if (ok && !m_bWriteV2 && hadV2) ok = file.strip(TagLib::MPEG::File::ID3v2);
      if (!ok) failure = "the tag could not be written";
    }
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  if (!failure) return 1;
  // Every failure is traced and shown to the user, and the method returns 0.
  PLYM_TRACE0(TraceModule::ID3Tag,
              "CID3Tag::SaveTag_v2() Exception Occured! while writing tag into file %s error description %s \n",
              m_strFileName.c_str(), failure);
  plym::UI().ShowMessage(GetString(3095), plym::MessageKind::Error);
  return 0;
}

int CID3Tag::LoadTag() {
  try {
    TagLib::MPEG::File file(m_strFileName.c_str(), false);
    if (!file.isValid()) throw std::runtime_error("file cannot be read");
    // Bit 1 records a version 1 tag and bit 2 a version 2 tag.
    m_nHasTag = 0;
    if (file.hasID3v1Tag()) {
      TagLib::ID3v1::Tag* v1 = file.ID3v1Tag();
      m_nHasTag |= 1;
      m_strArtist = FromTagString(v1->artist());
      m_strAlbum = FromTagString(v1->album());
      m_strTitle = FromTagString(v1->title());
      m_strYear = v1->year() ? std::to_string(v1->year()) : std::string();
      m_strComment = FromTagString(v1->comment());
      // Kept to 8 bits.
      m_nTrack = uint8_t(v1->track());
      std::string name = Id3v1GenreName(int(v1->genreNumber()));
      // A number the table does not know is shown as text string 3127.
      m_strGenre = name.empty() ? GetString(3127) : name;
    }
    if (file.hasID3v2Tag()) {
      ID3v2::Tag* v2 = file.ID3v2Tag();
      m_nHasTag |= 2;
      // A version 2 frame replaces a field only when its text is not empty.
      auto take = [&](const char* id, std::string& field) {
        std::string t = FrameText(v2, id);
        if (!t.empty()) field = t;
      };
      take("TPE1", m_strArtist);
      take("TALB", m_strAlbum);
      take("TIT2", m_strTitle);
      take("TYER", m_strYear);
      take("TENC", m_strEncodedBy);
      take("TCON", m_strGenre);
      take("TLEN", m_strLength);
      auto comments = v2->frameListMap()["COMM"];
      if (!comments.isEmpty()) m_strComment = FromTagString(comments.front()->toString());
      std::string trck = FrameText(v2, "TRCK");
      // atoi stops at the slash, so "3/12" gives 3.
      if (!trck.empty()) m_nTrack = uint8_t(std::atoi(trck.c_str()));
    }
    // Later saves write the same versions that were found in the file.
    m_bWriteV1 = m_nHasTag & 1;
    m_bWriteV2 = m_nHasTag & 2;
    return 1;
  } catch (...) {
    plym::UI().ShowMessage(GetString(3096), plym::MessageKind::Error);
    return 0;
  }
}

int CID3Tag::CopyTags(const std::string& source, const std::string& target) {
  try {
    TagLib::MPEG::File src(source.c_str(), false);
    // A source that cannot be read, or has no tag, leaves nothing to copy and counts as success.
    if (!src.isValid() || (!src.hasID3v1Tag() && !src.hasID3v2Tag())) return 1;
    TagLib::MPEG::File dst(target.c_str(), false);
    if (!dst.isValid()) throw std::runtime_error("target cannot be opened");
    int tags = 0;
    if (src.hasID3v1Tag()) {
      TagLib::Tag::duplicate(src.ID3v1Tag(), dst.ID3v1Tag(true), true);
      tags |= TagLib::MPEG::File::ID3v1;
    }
    if (src.hasID3v2Tag()) {
      ID3v2::Tag* to = dst.ID3v2Tag(true);
      // Each frame is rendered and parsed back with the source header, so the target gets frame
      // objects of its own; frames the target already has are not removed.
      for (ID3v2::Frame* frame : src.ID3v2Tag()->frameList())
        to->addFrame(ID3v2::FrameFactory::instance()->createFrame(frame->render(), src.ID3v2Tag()->header()));
      tags |= TagLib::MPEG::File::ID3v2;
    }
    if (!dst.save(tags, TagLib::File::StripNone, ID3v2::v3, TagLib::File::DoNotDuplicate))
      throw std::runtime_error("the tag could not be written");
    return 1;
  } catch (const std::exception& e) {
    char msg[512];
    // The message carries the error, two fixed zeros and the target name.
    std::snprintf(msg, sizeof msg, " %s %d %d %s", e.what(), 0, 0, target.c_str());
    plym::UI().ShowMessage(msg, plym::MessageKind::Error);
    return 0;
  }
}

void FillId3Tag(CID3Tag& tag, const CTrackTask& task) {
  CConfig& cfg = Config();
  tag.Init();
  tag.m_strTitle = task.m_strTrackName;
  tag.m_strArtist = task.m_strArtist;
  tag.m_strAlbum = task.m_strAlbum;
  tag.m_strYear = task.m_strYear;
  tag.m_strGenre = KnownGenre(task.m_strGenre);  // "Unknown" is no genre
  tag.m_strDate = task.m_facts.date;
  tag.m_nV2Version = Id3v2Version();
  tag.m_strComment = cfg.ID3Comment;
  tag.m_strEncodedBy = cfg.ID3EncodedBy;
  tag.m_strCDIdentifier = task.m_strTocText;
  // The track offset is added, and the result is kept to 8 bits.
  tag.m_nTrack = uint8_t(task.m_nTrackNumber + task.m_nTrackOffset);
  tag.m_nTotalTracks = uint8_t(task.m_nTotalTracks + task.m_nTrackOffset);
  tag.m_TocBlock = task.m_TocBlock;
  // TLEN is in milliseconds; a length of 0 leaves the field empty, so no TLEN is written.
  tag.m_strLength = task.m_nLengthInMs ? std::to_string(task.m_nLengthInMs) : std::string();
  tag.m_nTrackFormat = cfg.ID3V2TrackNumber;
}

int WriteId3Tag(const CTrackTask& task, bool encoderV1, bool encoderV2) {
  int versions = Id3VersionsToWrite(Config().ID3Version, encoderV1, encoderV2);
  if (versions == 0) return 0;
  CID3Tag tag(task.m_strOutFile);
  FillId3Tag(tag, task);
  tag.m_bWriteV1 = versions & 1;
  tag.m_bWriteV2 = versions & 2;
  // The result is not used: this function returns 0 either way, and SaveTag_v2 shows its own error
  // message.
  tag.SaveTag_v2();
  return 0;
}

bool ReserveId3TagSpace(const std::string& fileName, uint32_t n) {
  // "wb" empties any file that already exists at this path.
  FILE* f = std::fopen(fileName.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  // n counts the 10-byte header too; an n of 10 or less leaves an empty file.
  if (n > 10) {
    uint32_t size = n - 10;
    // Writes a version 2.3 header with no flags and a synchsafe size of 7 bits per byte; n = 1034
    // gives size 1024 and size bytes 0, 0, 8, 0.
    unsigned char header[10] = {'I', 'D', '3', 3, 0, 0, uint8_t((size >> 21) & 0x7F), uint8_t((size >> 14) & 0x7F),
                                uint8_t((size >> 7) & 0x7F), uint8_t(size & 0x7F)};
    std::string zeros(size, '\0');
    ok = std::fwrite(header, 1, 10, f) == 10 && std::fwrite(zeros.data(), 1, size, f) == size;
  }
  return std::fclose(f) == 0 && ok;
}
