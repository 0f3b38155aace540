#include "disc/GenreTable.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/IniFile.h"
#include "core/Language.h"
#include "core/NamedLock.h"
#include "core/Paths.h"
#include "core/TextClean.h"
#include "core/TextUtil.h"

namespace {

struct BuiltIn {
  int number;
  const char* name;
  const char* category;
};

// ID3v1 genres with their common extensions, and the CDDB category each files under.
constexpr BuiltIn kBuiltIns[] = {
    {0, "Blues", "blues"},
    {1, "Classic Rock", "rock"},
    {2, "Country", "country"},
    {3, "Dance", "rock"},
    {4, "Disco", "rock"},
    {5, "Funk", "rock"},
    {6, "Grunge", "misc"},
    {7, "Hip-Hop", "rock"},
    {8, "Jazz", "blues"},
    {9, "Metal", "jazz"},
    {10, "New Age", "blues"},
    {11, "Oldies", "newage"},
    {12, "Other", "rock"},
    {13, "Pop", "rock"},
    {14, "R&B", "rock"},
    {15, "Rap", "rock"},
    {16, "Reggae", "reggae"},
    {17, "Rock", "rock"},
    {18, "Techno", "rock"},
    {19, "Industrial", "misc"},
    {20, "Alternative", "newage"},
    {21, "Ska", "misc"},
    {22, "Death Metal", "rock"},
    {23, "Pranks", "misc"},
    {24, "Soundtrack", "soundtrack"},
    {25, "Euro-Techno", "newage"},
    {26, "Ambient", "misc"},
    {27, "Trip-Hop", "misc"},
    {28, "Vocal", "misc"},
    {29, "Jazz+Funk", "jazz"},
    {30, "Fusion", "misc"},
    {31, "Trance", "misc"},
    {32, "Classical", "classical"},
    {33, "Instrumental", "rock"},
    {34, "Acid", "newage"},
    {35, "House", "misc"},
    {36, "Game", "misc"},
    {37, "Sound Clip", "soundtrack"},
    {38, "Gospel", "folk"},
    {39, "Noise", "misc"},
    {40, "Alt Rock", "rock"},
    {41, "Bass", "misc"},
    {42, "Soul", "rock"},
    {43, "Punk", "newage"},
    {44, "Space", "misc"},
    {45, "Meditative", "misc"},
    {46, "Instrumental Pop", "rock"},
    {47, "Instrumental Rock", "rock"},
    {48, "Ethnic", "misc"},
    {49, "Gothic", "folk"},
    {50, "Darkwave", "misc"},
    {51, "Techno-Industrial", "rock"},
    {52, "Electronic", "rock"},
    {53, "Pop-Folk", "folk"},
    {54, "Eurodance", "rock"},
    {55, "Dream", "misc"},
    {56, "Southern Rock", "rock"},
    {57, "Comedy", "misc"},
    {58, "Cult", "misc"},
    {59, "Gangsta Rap", "rock"},
    {60, "Top 40", "rock"},
    {61, "Christian Rap", "misc"},
    {62, "Pop/Funk", "rock"},
    {63, "Jungle", "misc"},
    {64, "Native American", "folk"},
    {65, "Cabaret", "misc"},
    {66, "New Wave", "newage"},
    {67, "Psychedelic", "misc"},
    {68, "Rave", "newage"},
    {69, "Showtunes", "misc"},
    {70, "Trailer", "misc"},
    {71, "Lo-Fi", "misc"},
    {72, "Tribal", "misc"},
    {73, "Acid Punk", "newage"},
    {74, "Acid Jazz", "newage"},
    {75, "Polka", "folk"},
    {76, "Retro", "rock"},
    {77, "Musical", "misc"},
    {78, "Rock & Roll", "rock"},
    {79, "Hard Rock", "rock"},
    {80, "Folk", "folk"},
    {81, "Folk-Rock", "folk"},
    {82, "National Folk", "folk"},
    {83, "Swing", "misc"},
    {84, "Fast Fusion", "misc"},
    {85, "Bebob", "misc"},
    {86, "Latin", "rock"},
    {87, "Revival", "misc"},
    {88, "Celtic", "folk"},
    {89, "Bluegrass", "misc"},
    {90, "Avantgarde", "misc"},
    {91, "Gothic Rock", "rock"},
    {92, "Progressive Rock", "rock"},
    {93, "Psychedelic Rock", "rock"},
    {94, "Symphonic Rock", "rock"},
    {95, "Slow Rock", "rock"},
    {96, "Big Band", "misc"},
    {97, "Chorus", "misc"},
    {98, "Easy Listening", "rock"},
    {99, "Acoustic", "misc"},
    {100, "Humour", "misc"},
    {101, "Speech", "misc"},
    {102, "Chanson", "misc"},
    {103, "Opera", "classical"},
    {104, "Chamber Music", "misc"},
    {105, "Sonata", "classical"},
    {106, "Symphony", "classical"},
    {107, "Booty Bass", "misc"},
    {108, "Primus", "misc"},
    {109, "Porn Groove", "misc"},
    {110, "Satire", "misc"},
    {111, "Slow Jam", "misc"},
    {112, "Club", "misc"},
    {113, "Tango", "misc"},
    {114, "Samba", "rock"},
    {115, "Folklore", "folk"},
    {116, "Ballad", "rock"},
    {117, "Power Ballad", "rock"},
    {118, "Rhythmic Soul", "blues"},
    {119, "Freestyle", "rock"},
    {120, "Duet", "classical"},
    {121, "Punk Rock", "rock"},
    {122, "Drum Solo", "misc"},
    {123, "Acapella", "misc"},
    {124, "Euro-House", "rock"},
    {125, "Dance Hall", "rock"},
    {126, "Goa", "misc"},
    {127, "Drum", "rock"},
    {128, "Club-House", "rock"},
    {129, "Hardcore", "rock"},
    {130, "Terror", "misc"},
    {131, "Indie", "folk"},
    {132, "Britpop", "rock"},
    {133, "Negerpunk", "newage"},
    {134, "Polsk Punk", "rock"},
    {135, "Beat", "rock"},
    {136, "Christian Gangsta", "misc"},
    {137, "Heavy Metal", "rock"},
    {138, "Black Metal", "rock"},
    {139, "Crossover", "misc"},
    {140, "Contemporary Christian", "rock"},
    {141, "Christian Rock", "rock"},
    {142, "Merengue", "blues"},
    {143, "Salsa", "blues"},
    {144, "Trash Metal", "rock"},
    {145, "Anime", "misc"},
    {146, "JPop", "rock"},
    {147, "Synthpop", "rock"},
    {254, "Data", "data"},
    {255, "Unknown", "misc"},
};

// A user file line is read up to this many characters; the rest of a longer line is not read (the
// line itself is kept as it stands).
constexpr size_t kMaxLineLength = 254;

// Fields of a line split at tabs, empty fields skipped.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) tab = line.size();
    if (tab > start) fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return fields;
}

// What one line of the user file (without its line end) says.
struct FileLine {
  enum Kind { kOther, kEntry, kRaw } kind = kOther;  // kRaw: an entry whose line is kept as it stands
  int number = 255;
  std::string name, category;
};

FileLine ClassifyLine(const std::string& line) {
  FileLine out;
  std::vector<std::string> fields = SplitFields(line.substr(0, kMaxLineLength));
  if (fields.size() < 3 || AtoiLike(fields[0]) < 0) return out;  // comments, odd lines, negative numbers
  const std::string id = plym::Trim(fields[0]);
  const bool plain = !id.empty() && id.size() <= 3 && id.find_first_not_of("0123456789") == std::string::npos &&
                     AtoiLike(id) <= 255;
  out.kind = plain && line.size() <= kMaxLineLength ? FileLine::kEntry : FileLine::kRaw;
  // A number that ID3 version 1 cannot hold (or no number) is no built-in genre's either.
  out.number = plain ? AtoiLike(id) : 255;
  out.name = fields[1];
  out.category = fields[2];
  return out;
}

// Calls f(line with its line end, line without it) for every line of the text.
template <typename F>
void ForEachFileLine(const std::string& text, F f) {
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    const size_t end = nl == std::string::npos ? text.size() : nl + 1;
    std::string line = text.substr(pos, end - pos);
    pos = end;
    std::string bare = line;
    if (!bare.empty() && bare.back() == '\n') bare.pop_back();
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    f(line, bare);
  }
}

}  // namespace

void CGenreTable::Clear() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
}

void CGenreTable::AddBuiltIns() {
  std::lock_guard lock(m_mutex);
  AddBuiltInsLocked();
}

void CGenreTable::AddBuiltInsLocked() {
  for (const BuiltIn& b : kBuiltIns) AddLocked(b.number, b.name, b.category, false);
}

int CGenreTable::LoadGenreFile(const std::string& path) {
  std::lock_guard lock(m_mutex);
  AddBuiltInsLocked();
  std::string text, error;
  if (plym::ReadWholeFile(path, text, kMaxGenreFileBytes, &error, plym::Links::Refuse))
    AddUserLinesLocked(text);
  else
    plym::ReportFileProblem(path, error, false);  // a missing file is no problem: it is made below
  MergeIntoFile(path, false);
  return int(m_entries.size());
}

void CGenreTable::AddUserGenreLines(const std::string& text) {
  std::lock_guard lock(m_mutex);
  AddUserLinesLocked(text);
}

void CGenreTable::AddUserLinesLocked(const std::string& text) {
  ForEachFileLine(text, [this](const std::string&, const std::string& bare) {
    const FileLine l = ClassifyLine(bare);
    if (l.kind != FileLine::kOther) AddLocked(l.number, l.name, l.category, true, l.kind == FileLine::kRaw ? bare : "");
  });
}

bool CGenreTable::SaveGenreFile(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  return SaveLocked(path);
}

namespace {

// What identifies an entry: its number and its name without regard to case; an entry kept as its
// file line, that line.
std::string EntryKey(int number, const std::string& name) {
  return std::to_string(number & 0xFF) + '\t' + plym::ToLowerText(plym::Trim(name));
}
std::string EntryKey(const GenreEntry& e) { return e.rawLine.empty() ? EntryKey(e.number, e.name) : "\n" + e.rawLine; }

// A field never holds a tab or a line break of its own: it stays one field of one line.
std::string Field(const std::string& text) {
  std::string out = plym::CleanText(text);
  for (char& c : out)
    if (c == '\t') c = ' ';
  return out;
}

std::string EntryLine(const GenreEntry& e) {
  if (!e.rawLine.empty()) return e.rawLine;
  return std::to_string(e.number) + '\t' + Field(e.name) + '\t' + Field(e.category);
}

// The key of a file line that is a genre entry, or "" for any other line (comments and lines we do
// not understand are kept as they are).
std::string LineKey(const std::string& bare) {
  const FileLine l = ClassifyLine(bare);
  if (l.kind == FileLine::kOther) return "";
  return l.kind == FileLine::kRaw ? "\n" + bare : EntryKey(l.number, l.name);
}

}  // namespace

bool CGenreTable::SaveLocked(const std::string& path) const { return MergeIntoFile(path, true); }

bool CGenreTable::MergeIntoFile(const std::string& path, bool dropOthers) const {
  // Read-modify-write under the file's lock. Lines that are not entries stay where they are; an
  // entry line the table holds as a user entry is written in its normalised form (once); one that
  // repeats a built-in entry goes; one the table does not know (another process added it since we
  // read the file) stays unless `dropOthers` (the edit dialog, where the user removed it).
  plym::NamedLock lock(plym::FileLockName(path));
  std::unordered_map<std::string, const GenreEntry*> known;
  for (const GenreEntry& e : m_entries) known.emplace(EntryKey(e), &e);
  std::unordered_set<std::string> written;
  std::string text, out, error;
  // A link is not read through (nor replaced by a copy of what it points to); a FIFO, a directory
  // or a huge file there is not ours to replace.
  if (!plym::ReadWholeFile(path, text, kMaxGenreFileBytes, &error, plym::Links::Refuse) && plym::PathTaken(path)) {
    plym::ReportFileProblem(path, error, true);
    return false;
  }
  ForEachFileLine(text, [&](const std::string& line, const std::string& bare) {
    const std::string key = LineKey(bare);
    if (key.empty()) {
      out += line;  // byte for byte, line end included
      return;
    }
    auto it = known.find(key);
    const bool raw = key[0] == '\n';
    if (written.count(key) && !raw) return;  // a repeat of an entry
    written.insert(key);
    if (it == known.end()) {
      if (!dropOthers) out += line;
    } else if (it->second->user) {
      out += raw ? line : EntryLine(*it->second) + '\n';
    }
  });
  std::string added;
  for (const GenreEntry& e : m_entries)
    if (e.user && written.insert(EntryKey(e)).second) added += EntryLine(e) + '\n';
  if (!added.empty() && !out.empty() && out.back() != '\n') out += '\n';  // a last line without its end
  out += added;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) plym::CreateDirectories(path.substr(0, slash));
  if (plym::WriteFileAtomically(path, out, 0644, error)) return true;
  plym::ReportFileProblem(path, error, true);
  return false;
}

int CGenreTable::AddGenre(int number, const std::string& name, const std::string& category, bool user) {
  std::lock_guard lock(m_mutex);
  return AddLocked(number, name, category, user);
}

int CGenreTable::AddLocked(int number, const std::string& name, const std::string& category, bool user,
                           const std::string& rawLine) {
  // Clean where it enters: a name read back from what we wrote is the same name.
  GenreEntry entry{uint8_t(number & 0xFF), plym::Trim(Field(name)), plym::Trim(Field(category)), user, rawLine};
  bool exists = std::any_of(m_entries.begin(), m_entries.end(), [&](const GenreEntry& e) {
    return e.number == entry.number && plym::EqualsNoCase(e.name, entry.name);
  });
  if (!exists) m_entries.push_back(std::move(entry));
  return int(m_entries.size());
}

int CGenreTable::FindName(const std::string& name) const {
  std::lock_guard lock(m_mutex);
  return FindLocked(name);
}

int CGenreTable::FindLocked(const std::string& name) const {
  std::string wanted = plym::Trim(name);
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (plym::EqualsNoCase(m_entries[i].name, wanted)) return int(i);
  return -1;
}

std::string CGenreTable::NameOfNumber(int number) const {
  std::lock_guard lock(m_mutex);
  for (const GenreEntry& e : m_entries)
    if (e.number == number) return e.name;
  return GetString(3127);
}

int CGenreTable::IndexOfNumber(int number) const {
  std::lock_guard lock(m_mutex);
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].number == number) return int(i);
  return -1;
}

int CGenreTable::GenreCount() const {
  std::lock_guard lock(m_mutex);
  return int(m_entries.size());
}

int CGenreTable::NumberAt(int index) const {
  std::lock_guard lock(m_mutex);
  return index >= 0 && size_t(index) < m_entries.size() ? m_entries[size_t(index)].number : -1;
}

std::string CGenreTable::NameAt(int index) const {
  std::lock_guard lock(m_mutex);
  return index >= 0 && size_t(index) < m_entries.size() ? m_entries[size_t(index)].name : "";
}

std::string CGenreTable::CategoryAt(int index) const {
  std::lock_guard lock(m_mutex);
  return index >= 0 && size_t(index) < m_entries.size() ? m_entries[size_t(index)].category : "";
}

bool CGenreTable::IsUser(int index) const {
  std::lock_guard lock(m_mutex);
  return index >= 0 && size_t(index) < m_entries.size() && m_entries[size_t(index)].user;
}

std::vector<GenreEntry> CGenreTable::Entries() const {
  std::lock_guard lock(m_mutex);
  return m_entries;
}

void CGenreTable::SortByName() {
  std::lock_guard lock(m_mutex);
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const GenreEntry& a, const GenreEntry& b) { return a.name < b.name; });
}

std::string CGenreTable::CategoryOfGenre(const std::string& genre) const {
  std::lock_guard lock(m_mutex);
  int i = FindLocked(genre);
  return i >= 0 ? m_entries[size_t(i)].category : "misc";
}

bool CGenreTable::EnsureGenre(const std::string& genre, const std::string& userFile) {
  std::lock_guard lock(m_mutex);
  if (FindLocked(genre) >= 0) return false;
  AddLocked(255, genre, "misc", true);
  if (!userFile.empty()) MergeIntoFile(userFile, false);
  return true;
}

std::vector<GenreEditRow> CGenreTable::UserRows() const {
  std::lock_guard lock(m_mutex);
  std::vector<GenreEditRow> rows;
  for (const GenreEntry& e : m_entries)
    if (e.user) rows.push_back({e.name, e.category, e.number});
  return rows;
}

GenreEditRow CGenreTable::NewRow() const {
  std::lock_guard lock(m_mutex);
  return {GetString(3126), m_entries.empty() ? std::string() : m_entries.front().category, 255};
}

bool CGenreTable::ApplyEditedRows(const std::vector<GenreEditRow>& rows, const std::string& userFile) {
  std::lock_guard lock(m_mutex);
  // A row still as an entry kept as its file line was keeps that line.
  std::vector<GenreEntry> kept;
  for (const GenreEntry& e : m_entries)
    if (!e.rawLine.empty()) kept.push_back(e);
  m_entries.clear();
  AddBuiltInsLocked();
  for (const GenreEditRow& row : rows) {
    auto it = std::find_if(kept.begin(), kept.end(), [&row](const GenreEntry& e) {
      return e.name == row.name && e.category == row.category && e.number == row.number;
    });
    AddLocked(ClampGenreNumber(row.number), row.name, row.category, true, it != kept.end() ? it->rawLine : "");
  }
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const GenreEntry& a, const GenreEntry& b) { return a.name < b.name; });
  return SaveLocked(userFile);
}

int ClampGenreNumber(int number) { return number < 1 ? 0 : number > 255 ? 255 : number; }

std::string UserGenreFilePath() { return Config().GetCDDBPath() + kGenreFileName; }

namespace {
CGenreTable g_builtinTable;
std::atomic<CGenreTable*> g_table{nullptr};
}  // namespace

CGenreTable& Genres() {
  CGenreTable* t = g_table.load();
  return t ? *t : g_builtinTable;
}

void SetGenreTableInstance(CGenreTable* table) { g_table.store(table); }
