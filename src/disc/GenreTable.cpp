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

// A user file line is read up to this many characters; the rest of a longer line is dropped.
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
  std::string text;
  if (plym::ReadWholeFile(path, text)) AddUserLinesLocked(text);
  MergeIntoFile(path, false);
  return int(m_entries.size());
}

void CGenreTable::AddUserGenreLines(const std::string& text) {
  std::lock_guard lock(m_mutex);
  AddUserLinesLocked(text);
}

void CGenreTable::AddUserLinesLocked(const std::string& text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, std::min(nl - pos, kMaxLineLength));
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 3) continue;
    int number = AtoiLike(fields[0]);
    if (number < 0) continue;
    // The file format keeps the number in 8 bits.
    AddLocked(number & 0xFF, fields[1], fields[2], true);
  }
}

bool CGenreTable::SaveGenreFile(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  return SaveLocked(path);
}

namespace {

// What identifies an entry: its number and its name without regard to case.
std::string EntryKey(int number, const std::string& name) {
  return std::to_string(number & 0xFF) + '\t' + plym::ToLowerText(plym::Trim(name));
}

// A field never holds a tab or a line break of its own: it stays one field of one line.
std::string Field(const std::string& text) {
  std::string out = plym::CleanText(text);
  for (char& c : out)
    if (c == '\t') c = ' ';
  return out;
}

std::string EntryLine(const GenreEntry& e) {
  return std::to_string(e.number) + '\t' + Field(e.name) + '\t' + Field(e.category);
}

// The key of a file line that is a genre entry, or "" for any other line (comments and lines we do
// not understand are kept as they are).
std::string LineKey(const std::string& line) {
  std::vector<std::string> fields = SplitFields(line.substr(0, kMaxLineLength));
  if (fields.size() < 3 || AtoiLike(fields[0]) < 0) return "";
  return EntryKey(AtoiLike(fields[0]), fields[1]);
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
  for (const GenreEntry& e : m_entries) known.emplace(EntryKey(e.number, e.name), &e);
  std::unordered_set<std::string> written;
  std::string text, out;
  if (!plym::ReadWholeFile(path, text) && plym::FileExists(path)) return false;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    std::string bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    const std::string key = LineKey(bare);
    if (key.empty()) {
      out += line + '\n';
      continue;
    }
    auto it = known.find(key);
    if (written.count(key)) continue;
    if (it == known.end()) {
      if (!dropOthers) out += line + '\n';
      written.insert(key);
      continue;
    }
    written.insert(key);
    if (it->second->user) out += EntryLine(*it->second) + '\n';
  }
  for (const GenreEntry& e : m_entries)
    if (e.user && written.insert(EntryKey(e.number, e.name)).second) out += EntryLine(e) + '\n';
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) plym::CreateDirectories(path.substr(0, slash));
  return plym::WriteFileAtomically(path, out, 0644);
}

int CGenreTable::AddGenre(int number, const std::string& name, const std::string& category, bool user) {
  std::lock_guard lock(m_mutex);
  return AddLocked(number, name, category, user);
}

int CGenreTable::AddLocked(int number, const std::string& name, const std::string& category, bool user) {
  GenreEntry entry{uint8_t(number & 0xFF), plym::Trim(name), plym::Trim(category), user};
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
  m_entries.clear();
  AddBuiltInsLocked();
  for (const GenreEditRow& row : rows) AddLocked(ClampGenreNumber(row.number), row.name, row.category, true);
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
