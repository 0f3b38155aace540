#include "encoders/AlbumComments.h"

#include <cstdio>

#include "core/Config.h"
#include "core/Language.h"
#include "core/TextUtil.h"

std::string FormatTrackNumber(int track, int total, int style) {
  static const char* const kFormats[] = {"%d", "%d/%d", "%02d", "%02d/%02d"};
  char text[32];
  snprintf(text, sizeof text, kFormats[style >= 0 && style <= 3 ? style : 0], track, total);
  return text;
}

std::vector<std::pair<std::string, std::string>> AlbumComments(const CEncoderTask* task) {
  std::vector<std::pair<std::string, std::string>> comments;
  if (!task) return comments;
  auto add = [&](const char* name, const std::string& value) {
    if (!value.empty()) comments.emplace_back(name, value);
  };
  const CConfig& config = Config();
  add("COMMENT", config.ID3Comment);
  add("TITLE", task->m_strTrackName);
  add("ARTIST", task->m_strArtist);
  add("ALBUM", task->m_strAlbum);
  // The same numbering as the ID3 tags of the same rip (shifted by the track offset, zero-padded
  // when the setting pads), but number and total in keys of their own, as Vorbis comment readers
  // expect them.
  if (task->m_nTrackNumber != 0) {
    const bool padded = config.ID3V2TrackNumber == 2 || config.ID3V2TrackNumber == 3;
    const int total = task->m_nTotalTracks + task->m_nTrackOffset;
    add("TRACKNUMBER", FormatTrackNumber(task->m_nTrackNumber + task->m_nTrackOffset, total, padded ? 2 : 0));
    if (total > 0) add("TRACKTOTAL", FormatTrackNumber(total, total, padded ? 2 : 0));
  }
  add("ENCODEDBY", config.ID3EncodedBy);
  // A genre of "Unknown" is the album record's placeholder, not a genre.
  if (!plym::EqualsNoCase(task->m_strGenre, GetString(3127))) add("GENRE", task->m_strGenre);
  add("DATE", task->m_strYear);
  return comments;
}
