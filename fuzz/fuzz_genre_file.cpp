// The user genre file is edited by hand: the reader must take any bytes, and what the program
// writes back reads as the same genres and is written again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "core/AtomicFile.h"
#include "disc/GenreTable.h"

namespace {

std::string UserEntries(const CGenreTable& table) {
  std::string out;
  for (const GenreEntry& e : table.Entries())
    if (e.user) out += std::to_string(e.number) + '\t' + e.name + '\t' + e.category + '\n';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string text(reinterpret_cast<const char*>(data), size);
  CGenreTable table;
  table.AddBuiltIns();
  table.AddUserGenreLines(text);
  table.SortByName();
  for (int i = 0; i < table.GenreCount(); ++i) table.FindName(table.NameAt(i));

  // Round trip through the file: load (which rewrites it), load again.
  const std::string file = fuzz::ProgramFolder() + "/" + kGenreFileName;
  FUZZ_REQUIRE(plym::WriteFileAtomically(file, text, 0644));
  CGenreTable first, second;
  first.LoadGenreFile(file);
  std::string once, twice;
  FUZZ_REQUIRE(plym::ReadWholeFile(file, once));
  second.LoadGenreFile(file);
  FUZZ_REQUIRE(plym::ReadWholeFile(file, twice));
  FUZZ_REQUIRE(once == twice);
  FUZZ_REQUIRE(UserEntries(first) == UserEntries(second));
  return 0;
}
