// Cue sheets as other programs write them: one file for the disc or one per track (a track's
// INDEX 00 may sit in the previous file), hidden audio before track one, PREGAP and POSTGAP as
// silence the files do not hold, raw and sound files, data tracks, CD-Text in UTF-8 or ISO-8859-1.
//
// Times in a sheet count sectors from the start of the FILE they follow. The disc is the files one
// after the other, with the generated gaps cut in where their tracks say. A sheet without session
// marks is one session, its tracks where the sheet puts them; "REM SESSION nn" (as rippers write
// for enhanced CDs) starts a session whose first track lies past the previous session's lead-out,
// the next lead-in and a 2-second pregap ("REM LEAD-OUT" and "REM LEAD-IN" give other lengths).
#include <algorithm>
#include <map>

#include "ImageLayout.h"
#include "LayoutBuilder.h"
#include "SheetText.h"

namespace drelo {

namespace {

struct TrackMode {
  const char* name;
  int32_t fileBytes;  // bytes a sector takes in the file
  bool audio;         // the sector's 2352 bytes are in the file as a drive delivers them
  bool data;
};

constexpr TrackMode kModes[] = {
    {"AUDIO", 2352, true, false},      {"CDG", 2448, true, false},       {"MODE1/2048", 2048, false, true},
    {"MODE1/2352", 2352, true, true},  {"MODE2/2048", 2048, false, true}, {"MODE2/2324", 2324, false, true},
    {"MODE2/2336", 2336, false, true}, {"MODE2/2352", 2352, true, true},  {"CDI/2336", 2336, false, true},
    {"CDI/2352", 2352, true, true},
};

// Where a track's mode begins in a file.
struct Region {
  int64_t sector;
  const TrackMode* mode;
};

struct CueFile {
  int source = -1;
  int line = 0;
  std::vector<Region> regions;
  int64_t sectors = 0;  // length on the disc
};

struct Position {
  int file = -1;
  int64_t sector = 0;
};

struct CueIndex {
  int number;
  Position at;
  int line;
};

struct CueTrack {
  ImageTrack info;
  const TrackMode* mode = nullptr;
  int64_t pregap = 0, postgap = 0;
  int session = 1;
  bool opensSession = false;  // the first track of a session after the first
  std::vector<CueIndex> indexes;
  const CueIndex* Index(int number) const {
    for (const CueIndex& i : indexes)
      if (i.number == number) return &i;
    return nullptr;
  }
};

// Silence cut into the files at a position, before the sectors found there.
struct Cut {
  Position at;
  int64_t sectors;
};

bool Before(const Position& a, const Position& b) {
  return a.file < b.file || (a.file == b.file && a.sector < b.sector);
}

class CueReader {
 public:
  CueReader(const std::string& sheet, SourceResolver& files, ImageLayout& out, std::string& error)
      : m_sheet(sheet), m_files(files), m_out(out), m_error(error) {}

  bool Read(std::string_view text);

 private:
  bool Fail(int line, const std::string& message) {
    m_error = AtLine(m_sheet, line, message);
    return false;
  }
  bool Line(int number, const std::vector<std::string>& w);
  bool FileLine(int number, const std::vector<std::string>& w);
  bool TrackLine(int number, const std::vector<std::string>& w);
  bool IndexLine(int number, const std::vector<std::string>& w);
  bool RemLine(int number, const std::vector<std::string>& w);
  bool MeasureFiles();
  bool Build();
  int64_t DiscSector(const Position& p) const;
  std::string Text(const std::vector<std::string>& w) const {
    return w.size() > 1 ? CleanSheetText(w[1]) : std::string();
  }
  CueTrack* Current() { return m_tracks.empty() ? nullptr : &m_tracks.back(); }

  const std::string& m_sheet;
  SourceResolver& m_files;
  ImageLayout& m_out;
  std::string& m_error;
  std::vector<CueFile> m_cueFiles;
  std::vector<CueTrack> m_tracks;
  std::vector<Cut> m_cuts;
  int m_session = 1;
  bool m_sessionOpen = false;  // REM SESSION seen, its first track not yet
  std::map<int, int64_t> m_leadOut, m_leadIn;  // lengths a sheet gives, by session
};

bool CueReader::Read(std::string_view raw) {
  const std::string_view text = WithoutByteOrderMark(raw);
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + pos, end - pos);
    ++number;
    // "\r\n" ends one line, not two.
    pos = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return Fail(number, "not a cue sheet (binary data)");
    const std::vector<std::string> words = SplitCueWords(line);
    if (!words.empty() && !Line(number, words)) return false;
  }
  if (m_tracks.empty()) return Fail(0, "no TRACK in the cue sheet");
  for (const CueTrack& t : m_tracks)
    if (!t.Index(1)) return Fail(t.info.line, "track " + std::to_string(t.info.number) + " has no INDEX 01");
  return MeasureFiles() && Build();
}

bool CueReader::Line(int number, const std::vector<std::string>& w) {
  const std::string key = UpperAscii(w[0]);
  CueTrack* track = Current();
  int64_t sectors = 0;
  if (key == "FILE") return FileLine(number, w);
  if (key == "TRACK") return TrackLine(number, w);
  if (key == "INDEX") return IndexLine(number, w);
  if (key == "REM") return RemLine(number, w);
  if (key == "PREGAP" || key == "POSTGAP") {
    if (!track) return Fail(number, key + " outside a track");
    if (w.size() < 2 || !ParseMsf(w[1], sectors)) return Fail(number, "bad time in " + key);
    if (key == "PREGAP") {
      if (!track->indexes.empty()) return Fail(number, "PREGAP after an INDEX");
      track->pregap = sectors;
    } else {
      if (!track->Index(1)) return Fail(number, "POSTGAP before INDEX 01");
      track->postgap = sectors;
    }
    return true;
  }
  if (key == "FLAGS") {
    if (!track) return Fail(number, "FLAGS outside a track");
    for (size_t i = 1; i < w.size(); ++i) {
      const std::string flag = UpperAscii(w[i]);
      if (flag == "DCP") track->info.flags |= kFlagCopyPermitted;
      else if (flag == "PRE") track->info.flags |= kFlagPreEmphasis;
      else if (flag == "4CH") track->info.flags |= kFlagFourChannel;
    }
    return true;
  }
  if (key == "ISRC") {
    if (track) track->info.isrc = Text(w);
    return true;
  }
  if (key == "CATALOG") {
    m_out.catalog = Text(w);
    return true;
  }
  if (key == "TITLE" || key == "PERFORMER" || key == "SONGWRITER") {
    std::string& target = key == "TITLE"       ? (track ? track->info.title : m_out.title)
                          : key == "PERFORMER" ? (track ? track->info.performer : m_out.performer)
                                               : (track ? track->info.songwriter : m_out.songwriter);
    target = Text(w);
    return true;
  }
  // CDTEXTFILE and the many private extensions carry nothing the disc's layout needs.
  return true;
}

bool CueReader::RemLine(int number, const std::vector<std::string>& w) {
  if (w.size() < 3) return true;
  const std::string what = UpperAscii(w[1]);
  int64_t value = 0;
  if (what == "SESSION") {
    if (!ParseCount(w[2], 99, value) || value < 1) return Fail(number, "bad session number " + w[2]);
    if (value < m_session || (value == m_session && m_sessionOpen))
      return Fail(number, "session " + w[2] + " follows session " + std::to_string(m_session));
    if (value > m_session) {
      // A session before any track is just the disc's first.
      m_sessionOpen = !m_tracks.empty();
      m_session = int(value);
    }
    return true;
  }
  if (what == "LEAD-OUT" || what == "LEAD-IN") {
    if (!ParseMsf(w[2], value)) return Fail(number, "bad time in REM " + what);
    // A lead-out belongs to the session of the last track (it may stand after the next session's
    // mark); a lead-in to the session being started.
    if (what == "LEAD-OUT") m_leadOut[m_tracks.empty() ? m_session : m_tracks.back().session] = value;
    else m_leadIn[m_session] = value;
  }
  // Other remarks (GENRE, DATE, COMMENT, DISCID, ...) carry nothing the disc's layout needs.
  return true;
}

bool CueReader::FileLine(int number, const std::vector<std::string>& w) {
  if (w.size() < 2) return Fail(number, "FILE without a name");
  // An unquoted name with blanks: everything between FILE and the type.
  std::string name = w[1];
  std::string type = w.size() > 2 ? UpperAscii(w.back()) : "";
  for (size_t i = 2; i + 1 < w.size(); ++i) name += " " + w[i];
  SourceResolver::Kind kind;
  if (type == "BINARY") kind = SourceResolver::Kind::Binary;
  else if (type == "MOTOROLA") kind = SourceResolver::Kind::Motorola;
  else if (type == "WAVE" || type == "AIFF" || type == "FLAC" || type == "MP3" || type == "WAV") kind = SourceResolver::Kind::Audio;
  else if (type.empty()) kind = SourceResolver::Kind::Binary;
  else return Fail(number, "unknown file type " + w.back());
  ImageSource source;
  std::string why;
  if (!m_files.Resolve(name, kind, source, why)) return Fail(number, why);
  m_out.sources.push_back(source);
  CueFile file;
  file.source = int(m_out.sources.size()) - 1;
  file.line = number;
  // The current track goes on in the new file until its next INDEX says otherwise.
  if (const CueTrack* track = Current(); track && !track->indexes.empty()) file.regions.push_back({0, track->mode});
  m_cueFiles.push_back(file);
  return true;
}

bool CueReader::TrackLine(int number, const std::vector<std::string>& w) {
  if (m_cueFiles.empty()) return Fail(number, "TRACK before any FILE");
  int64_t n = 0;
  if (w.size() < 3 || !ParseCount(w[1], 99, n) || n < 1) return Fail(number, "bad TRACK line");
  if (!m_tracks.empty() && n != m_tracks.back().info.number + 1)
    return Fail(number, "track " + std::to_string(n) + " follows track " + std::to_string(m_tracks.back().info.number));
  const std::string modeName = UpperAscii(w[2]);
  const TrackMode* mode = nullptr;
  for (const TrackMode& m : kModes)
    if (modeName == m.name) mode = &m;
  if (!mode) return Fail(number, "unknown track mode " + w[2]);
  CueTrack t;
  t.info.number = int(n);
  t.info.line = number;
  t.mode = mode;
  if (mode->data) t.info.flags |= kFlagData;
  t.session = m_session;
  t.opensSession = m_sessionOpen;
  m_sessionOpen = false;
  m_tracks.push_back(t);
  return true;
}

bool CueReader::IndexLine(int number, const std::vector<std::string>& w) {
  CueTrack* track = Current();
  if (!track) return Fail(number, "INDEX outside a track");
  int64_t n = 0, sector = 0;
  if (w.size() < 3 || !ParseCount(w[1], 99, n)) return Fail(number, "bad INDEX number");
  if (!ParseMsf(w[2], sector)) return Fail(number, "bad INDEX time " + w[2]);
  if (!track->indexes.empty() && n != track->indexes.back().number + 1)
    return Fail(number, "INDEX " + std::to_string(n) + " out of order");
  if (track->indexes.empty() && n > 1) return Fail(number, "track starts with INDEX " + std::to_string(n));
  CueFile& file = m_cueFiles.back();
  const Position at{int(m_cueFiles.size()) - 1, sector};
  const int64_t lastInFile = file.regions.empty() ? 0 : file.regions.back().sector;
  if (sector < lastInFile) return Fail(number, "INDEX lies before the previous one in " + m_out.sources[size_t(file.source)].path);
  if (!track->indexes.empty() && Before(at, track->indexes.back().at))
    return Fail(number, "INDEX lies before the previous one");
  if (track->indexes.empty()) file.regions.push_back({sector, track->mode});
  track->indexes.push_back({int(n), at, number});
  return true;
}

// The length of each file on the disc, from its size and the modes of the sectors it holds.
bool CueReader::MeasureFiles() {
  for (CueFile& f : m_cueFiles) {
    const ImageSource& src = m_out.sources[size_t(f.source)];
    if (f.regions.empty()) f.regions.push_back({0, &kModes[0]});
    // Sectors before the file's first index belong to the track that index starts.
    if (f.regions.front().sector > 0) f.regions.insert(f.regions.begin(), {0, f.regions.front().mode});
    if (src.format == SourceFormat::Sound)
      for (const Region& r : f.regions)
        if (r.mode->fileBytes != kSectorBytes || r.mode->data)
          return Fail(f.line, "a sound file cannot hold " + std::string(r.mode->name) + " sectors");
    int64_t byte = 0;
    for (size_t r = 0; r + 1 < f.regions.size(); ++r)
      byte += (f.regions[r + 1].sector - f.regions[r].sector) * f.regions[r].mode->fileBytes;
    const Region& last = f.regions.back();
    const int64_t rest = src.bytes - byte;
    if (rest < 0) {
      // Name the INDEX that points past the end of the file.
      for (const CueTrack& t : m_tracks)
        for (const CueIndex& i : t.indexes)
          if (&m_cueFiles[size_t(i.at.file)] == &f && i.at.sector >= last.sector)
            return Fail(i.line, "INDEX lies past the end of " + src.path);
      return Fail(f.line, "INDEX lies past the end of " + src.path);
    }
    // A last sector the file holds only in part is completed with silence.
    f.sectors = last.sector + (rest + last.mode->fileBytes - 1) / last.mode->fileBytes;
    for (const CueTrack& t : m_tracks)
      for (const CueIndex& i : t.indexes)
        if (&m_cueFiles[size_t(i.at.file)] == &f && i.at.sector > f.sectors)
          return Fail(i.line, "INDEX lies past the end of " + src.path);
    if (f.sectors > kMaxLeadOut) return Fail(f.line, src.path + " is longer than a disc");
  }
  return true;
}

int64_t CueReader::DiscSector(const Position& p) const {
  int64_t sector = p.sector;
  for (int f = 0; f < p.file; ++f) sector += m_cueFiles[size_t(f)].sectors;
  for (const Cut& c : m_cuts)
    if (!Before(p, c.at)) sector += c.sectors;
  return sector;
}

bool CueReader::Build() {
  // Generated silence: POSTGAP where the next track begins, the lead-out and lead-in between two
  // sessions, PREGAP before the track's first index (2 seconds for a session's first track that
  // brings no pregap of its own).
  std::vector<int64_t> sessionGap(m_tracks.size(), 0);
  for (size_t i = 0; i < m_tracks.size(); ++i) {
    CueTrack& t = m_tracks[i];
    const Position first = t.indexes.front().at;
    if (t.opensSession) {
      const int before = m_tracks[i - 1].session;
      sessionGap[i] = (m_leadOut.count(before) ? m_leadOut[before] : kSessionLeadOutSectors) +
                      (m_leadIn.count(t.session) ? m_leadIn[t.session] : kSessionLeadInSectors);
      m_cuts.push_back({first, sessionGap[i]});
      if (t.pregap == 0 && t.indexes.front().number == 1) t.pregap = kSessionPregapSectors;
    }
    if (t.pregap > 0) m_cuts.push_back({first, t.pregap});
    if (t.postgap > 0) {
      const Position next = i + 1 < m_tracks.size()
                                ? m_tracks[i + 1].indexes.front().at
                                : Position{int(m_cueFiles.size()) - 1, m_cueFiles.back().sectors};
      m_cuts.push_back({next, t.postgap});
    }
  }
  std::stable_sort(m_cuts.begin(), m_cuts.end(), [](const Cut& a, const Cut& b) { return Before(a.at, b.at); });

  LayoutBuilder disc(m_out);
  size_t cut = 0;
  for (size_t f = 0; f < m_cueFiles.size(); ++f) {
    const CueFile& file = m_cueFiles[f];
    const ImageSource& src = m_out.sources[size_t(file.source)];
    const bool sound = src.format == SourceFormat::Sound;
    auto cutAt = [&](int64_t sector) {
      return cut < m_cuts.size() && m_cuts[cut].at.file == int(f) && m_cuts[cut].at.sector <= sector;
    };
    int64_t regionByte = 0;
    for (size_t r = 0; r < file.regions.size(); ++r) {
      const Region& region = file.regions[r];
      const int64_t end = r + 1 < file.regions.size() ? file.regions[r + 1].sector : file.sectors;
      for (int64_t sector = region.sector;;) {
        while (cutAt(sector)) disc.Silence(m_cuts[cut++].sectors * kSectorBytes);
        if (sector >= end) break;
        const int64_t stop = cutAt(end - 1) ? m_cuts[cut].at.sector : end;
        const int64_t from = regionByte + (sector - region.sector) * region.mode->fileBytes;
        const int64_t wanted = (stop - sector) * kSectorBytes;
        if (!region.mode->audio) {
          disc.Silence(wanted);  // cooked data sectors are not audio
        } else {
          // The file may end inside its last sector; the rest of that sector is silence.
          const int64_t available = std::max<int64_t>(0, src.bytes - from);
          const int64_t have = sound || region.mode->fileBytes == kSectorBytes
                                   ? std::min(wanted, available)
                                   : std::min(wanted, available / region.mode->fileBytes * kSectorBytes);
          if (have > 0) disc.FromSource(file.source, from, have, sound ? kSectorBytes : region.mode->fileBytes);
          disc.PadToSector();
        }
        sector = stop;
      }
      regionByte += (end - region.sector) * region.mode->fileBytes;
    }
    while (cutAt(file.sectors)) disc.Silence(m_cuts[cut++].sectors * kSectorBytes);
  }
  for (size_t i = 0; i < m_tracks.size(); ++i) {
    CueTrack& t = m_tracks[i];
    t.info.start = DiscSector(t.Index(1)->at);
    // DiscSector counts the silence cut in at a position, so the track's own sectors begin that
    // much earlier; the session before it ends before its gap.
    t.info.begin = DiscSector(t.indexes.front().at) - t.pregap;
    if (t.opensSession) m_out.tracks.back().end = t.info.begin - sessionGap[i];
    m_out.tracks.push_back(t.info);
  }
  m_out.leadOut = disc.DiscBytes() / kSectorBytes;
  return CheckLayout(m_out, m_error);
}

}  // namespace

bool ParseCueSheet(std::string_view text, const std::string& sheetPath, SourceResolver& files, ImageLayout& out,
                   std::string& error) {
  out = ImageLayout{};
  out.sheet = sheetPath;
  const std::string utf8 = FromUtf16(text);
  return CueReader(sheetPath, files, out, error).Read(utf8);
}

}  // namespace drelo
