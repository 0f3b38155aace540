// xmcd entries: the writer (album record to entry text), the reader (entry text to album record)
// and the binding of a CDDB category to the album's genre.
#include <cstdio>
#include <cstdlib>

#include "core/Language.h"
#include "core/TextClean.h"
#include "core/TextUtil.h"
#include "disc/CDInfo.h"
#include "disc/GenreTable.h"
#include "metadata/TextFile.h"
#include "metadata/cddb.h"

namespace {

constexpr size_t kMaxEntryLine = 254;
constexpr int kSlots = 100;

std::string From(const std::string& s, size_t pos) { return pos < s.size() ? s.substr(pos) : std::string(); }
std::string Mid(const std::string& s, size_t pos, size_t n) { return pos < s.size() ? s.substr(pos, n) : std::string(); }
char At(const std::string& s, size_t pos) { return pos < s.size() ? s[pos] : '\0'; }
// Cleaned first, then trimmed: a removed control character must not leave a blank at an end.
std::string Tidy(const std::string& s) { return plym::Trim(plym::CleanText(s)); }

// TTITLEn / EXTTn: one index digit when "=" follows it, else two; -1 for an index outside 0..99.
int IndexedValue(const std::string& line, size_t indexPos, std::string& value) {
  std::string digits;
  if (At(line, indexPos + 1) == '=') {
    digits = Mid(line, indexPos, 1);
    value = From(line, indexPos + 2);
  } else {
    digits = Mid(line, indexPos, 2);
    value = From(line, indexPos + 3);
  }
  int index = std::atoi(digits.c_str());
  return index >= 0 && index < kSlots ? index : -1;
}

// "artist / title", read back by splitting at the first " / " that has at least two characters
// before it. Without an artist the title stands alone when that reads back whole; a title that
// would split gets a blank artist ("   / title"), never the title " / " would make of it.
std::string DiscTitleValue(const std::string& artist, const std::string& title) {
  // A one-byte artist gets a blank after it, so that its " / " still has two characters before it.
  if (!artist.empty()) return (artist.size() < 2 ? artist + " " : artist) + " / " + title;
  const size_t sep = title.find(" / ");
  return sep == std::string::npos || sep < 2 ? title : "   / " + title;
}

}  // namespace

CDdb::CDdb(CDInfo* info, ILookupProgress* progress, CCancelToken* cancel)
    : m_info(info), m_progress(progress), m_cancel(cancel), m_registration(cancel, m_connection) {
  char id[16];
  std::snprintf(id, sizeof id, "%08lx", static_cast<unsigned long>(info ? info->GetDiscID() : 0));
  m_strDiscID = id;
  m_strReadDiscID = m_strDiscID;
  RefreshProtocolLevel();
}

CDdb::~CDdb() { CloseConnection(); }

void CDdb::WriteKeyValue(CTextFile& file, const std::string& key, const std::string& valueIn) {
  const std::string prefix = key + "=";
  std::string value = plym::CleanText(valueIn);
  for (;;) {
    if (prefix.size() + value.size() <= kMaxEntryLine) {
      file.WriteString(prefix + value);
      return;
    }
    // Lines break between characters, never inside one: each line stays valid UTF-8 on its own.
    size_t cut = kMaxEntryLine - prefix.size();
    while (cut > 1 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    file.WriteString(prefix + value.substr(0, cut));
    value.erase(0, cut);
  }
}

bool CDdb::WriteEntry(const std::string& fileName, bool windowsFormat, bool crLf) {
  CTextFile file(crLf);
  if (!file.Open(fileName, CTextFile::kAppend)) return false;
  CDInfo& info = *m_info;
  const int tracks = info.GetNumTracks();
  char buf[64];
  if (windowsFormat) file.WriteString("#FILENAME=" + m_strDiscID);
  file.WriteString("# xmcd CD database file");
  file.WriteString("#");
  file.WriteString("# Track frame offsets:");
  for (int k = 1; k <= tracks; ++k) {
    std::snprintf(buf, sizeof buf, "#\t%d", info.GetStartSector(k) + 150);
    file.WriteString(buf);
  }
  file.WriteString("#");
  std::snprintf(buf, sizeof buf, "# Disc length: %d seconds", info.GetTotalSecs());
  file.WriteString(buf);
  file.WriteString("#");
  int revision = info.GetRevision() > 100 ? 0 : info.GetRevision();
  file.WriteString("# Revision: " + std::to_string(revision));
  file.WriteString("# Submitted via: " + info.GetSubmittedVia());
  file.WriteString("#");
  WriteKeyValue(file, "DISCID", m_strDiscID);
  WriteKeyValue(file, "DTITLE", DiscTitleValue(info.GetArtist(), info.GetTitle()));
  WriteKeyValue(file, "DYEAR", info.GetYear());
  WriteKeyValue(file, "DGENRE", info.GetGenre());
  for (int n = 0; n < tracks; ++n) WriteKeyValue(file, "TTITLE" + std::to_string(n), info.GetTrackName(n));
  std::string extd = info.GetExtDisc();
  if (!info.GetYear().empty()) extd += " YEAR: " + info.GetYear();
  WriteKeyValue(file, "EXTD", extd);
  for (int n = 0; n < tracks; ++n) WriteKeyValue(file, "EXTT" + std::to_string(n), info.GetExtTrackName(n));
  file.WriteString("PLAYORDER=");
  return file.Close();
}

bool CDdb::ParseEntry(const std::string& textIn) {
  CDInfo& info = *m_info;
  std::string text;
  for (char c : textIn)
    if (c != '\r') text += c;

  std::string dtitle, extd, year, genre, titles[kSlots], exts[kSlots], value;
  bool genreSeen = false, yearSeen = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos && start == text.size()) break;
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    start = lf == std::string::npos ? text.size() + 1 : lf + 1;

    // Keys count only where they start a line: a value holding "DYEAR=" or "# Revision:" is text.
    const auto starts = [&line](const char* key) { return line.rfind(key, 0) == 0; };
    if (starts("DTITLE=")) dtitle += From(line, 7);
    if (starts("EXTD=")) extd += From(line, 5);
    if (starts("TTITLE")) {
      int index = IndexedValue(line, 6, value);
      if (index >= 0) titles[index] += value;
    }
    if (starts("EXTT")) {
      int index = IndexedValue(line, 4, value);
      if (index >= 0) exts[index] += value;
    }
    if (starts("# Revision:")) info.SetRevision(std::atoi(From(line, 12).c_str()));
    if (starts("# Submitted via:")) info.SetSubmittedVia(From(line, 17));
    // Every value may run over several lines (the writer splits long ones).
    if (starts("DYEAR=")) {
      year += From(line, 6);
      yearSeen = true;
    }
    if (starts("DGENRE=")) {
      genre += From(line, 7);
      genreSeen = true;
    }
  }
  if (yearSeen) info.SetYear(Tidy(year));
  if (genreSeen) info.SetGenre(Tidy(genre));

  // The markers are looked for in the cleaned text, the text the record keeps and the writer
  // writes: a control character inside "YEAR:" must not hide it now and reveal it at the next read.
  extd = plym::CleanText(extd);
  size_t h = extd.find("ID3G:");
  if (h != std::string::npos) {
    if (!genreSeen) info.SetGenre(Genres().NameOfNumber(std::atoi(Mid(extd, h + 5, 4).c_str())));
    extd.resize(h);
  }
  size_t y = extd.find("YEAR:");
  if (y != std::string::npos) {
    if (!genreSeen) info.SetYear(Tidy(Mid(extd, y + 6, 4)));
    extd.resize(y);
  }
  info.SetExtDisc(Tidy(extd));

  for (int n = 0; n < kSlots; ++n) {
    info.SetTrackName(titles[n], n);
    info.SetExtTrackName(exts[n], n);
  }

  // Split after cleaning: a removed control character must not make an artist hold " / ".
  dtitle = plym::CleanText(dtitle);
  size_t sep = dtitle.find(" / ");
  if (sep != std::string::npos && sep >= 2) {
    info.SetArtist(Tidy(dtitle.substr(0, sep)));
    info.SetTitle(Tidy(dtitle.substr(sep + 2)));
  } else {
    info.SetArtist("");
    info.SetTitle(dtitle);
  }
  return true;
}

void CDdb::SetCategory(const std::string& category) {
  int i = CddbCategoryIndex(category);
  if (i < 0) return;
  m_info->SetCDDBCat(category);
  const std::string& genre = m_info->GetGenre();
  if (genre.empty() || plym::EqualsNoCase(genre, ::GetString(3127))) m_info->SetGenre(kCddbCategoryGenres[i]);
}

void CDdb::LoadEntry(const std::string& text, const std::string& category) {
  m_info->SetGenre(::GetString(3127));
  m_info->SetYear("");
  SetCategory(category);
  ParseEntry(text);
}
