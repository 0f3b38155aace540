// The genre table: the one list of known genres of the process. Each genre has a name (what the user
// sees and the album record stores), an ID3v1 genre number and the CDDB category an album of that
// genre is filed under. Built-in entries come first; user entries come from "MivuGenres.txt" in the
// local CDDB folder, the edit dialog and automatic additions, and only they are saved.
//
// Every operation takes the table's lock, so the user-interface thread and a lookup worker may use
// the table at the same time. Index-based reads of a table that another thread changes can see a
// different entry; EnsureGenre and CategoryOfGenre do their lookup and change in one step.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct GenreEntry {
  uint8_t number = 255;  // ID3v1 genre number; several entries may share one
  std::string name;      // trimmed
  std::string category;  // CDDB category, trimmed
  bool user = false;     // from the user file, the edit dialog or an automatic addition
  // The user file's line, when the entry keeps it as it stands: its number is not one of 0 to 255
  // (not a number at all, or too large for ID3 version 1: the entry then counts as 255) or the
  // line is longer than the reader takes. Rewrites keep such a line byte for byte.
  std::string rawLine;
};

// One row of the "Add / Edit Genres" dialog; the number is what the user typed.
struct GenreEditRow {
  std::string name;
  std::string category;
  int number = 255;
};

inline constexpr const char* kGenreFileName = "MivuGenres.txt";
// A user genre file larger than this is not read (a few hundred genres take a few kilobytes).
inline constexpr size_t kMaxGenreFileBytes = 4u << 20;

class CGenreTable {
 public:
  void Clear();
  // AddGenre(number, name, category, user = false) for every built-in entry, in table order.
  void AddBuiltIns();
  // AddBuiltIns, the user file's entries, then the file rewritten in normalised form (created when
  // missing; its comments and other lines kept). Returns the number of entries.
  int LoadGenreFile(const std::string& path);
  // Adds the entries of a user file's text (lines "number<TAB>name<TAB>category") as user genres.
  void AddUserGenreLines(const std::string& text);
  // Writes every user entry into the file, atomically and under its lock: comments and lines that
  // are not entries stay, entries the table dropped go, entries it lacks are appended in table
  // order. False when the file cannot be written.
  bool SaveGenreFile(const std::string& path) const;

  // Appends the entry unless one with the same number and the same name (without regard to case)
  // exists. Name and category are trimmed. Returns the number of entries.
  int AddGenre(int number, const std::string& name, const std::string& category, bool user);

  // Index of the first entry whose name equals the trimmed name without regard to case; -1 if none.
  int FindName(const std::string& name) const;
  // Name of the first entry with that number; string 3127 ("Unknown") when none.
  std::string NameOfNumber(int number) const;
  // Index of the first entry with that number; -1 when none.
  int IndexOfNumber(int number) const;

  int GenreCount() const;
  int NumberAt(int index) const;  // -1 when the index is out of range
  std::string NameAt(int index) const;
  std::string CategoryAt(int index) const;
  bool IsUser(int index) const;
  std::vector<GenreEntry> Entries() const;  // a copy, for lists and combo boxes

  // Orders all entries by name, byte by byte ("Rock" before "rock"). Stable for equal names.
  void SortByName();

  // The category a genre files under: CategoryAt(FindName(genre)), "misc" for an unknown genre.
  std::string CategoryOfGenre(const std::string& genre) const;
  // Makes sure a genre is known: when FindName fails, adds it as a user genre with number 255 and
  // category "misc" and adds it to the user file `userFile` (when non-empty), keeping everything
  // else the file holds, other processes' additions included. True when it was added.
  bool EnsureGenre(const std::string& genre, const std::string& userFile);

  // The edit dialog: its rows (the user entries), the row "Insert New" adds, and OK.
  std::vector<GenreEditRow> UserRows() const;
  GenreEditRow NewRow() const;
  // OK: the table becomes the built-ins plus the rows (numbers clamped to 0..255), sorted by name,
  // and the user file is saved. Returns the result of the save.
  bool ApplyEditedRows(const std::vector<GenreEditRow>& rows, const std::string& userFile);

 private:
  int AddLocked(int number, const std::string& name, const std::string& category, bool user,
                const std::string& rawLine = {});
  int FindLocked(const std::string& name) const;
  void AddBuiltInsLocked();
  void AddUserLinesLocked(const std::string& text);
  bool SaveLocked(const std::string& path) const;
  bool MergeIntoFile(const std::string& path, bool dropOthers) const;

  mutable std::mutex m_mutex;
  std::vector<GenreEntry> m_entries;
};

// The edit dialog's number rule: below 1 becomes 0, above 255 becomes 255.
int ClampGenreNumber(int number);

// The user genre file of the current settings: <CDDBPath>MivuGenres.txt.
std::string UserGenreFilePath();

// The process-wide table. Tests may replace it.
CGenreTable& Genres();
void SetGenreTableInstance(CGenreTable* table);  // null restores the built-in instance
