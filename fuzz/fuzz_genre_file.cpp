// The user genre file is edited by hand: the reader must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "disc/GenreTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CGenreTable table;
  table.AddBuiltIns();
  table.AddUserGenreLines(std::string(reinterpret_cast<const char*>(data), size));
  table.SortByName();
  for (int i = 0; i < table.GenreCount(); ++i) table.FindName(table.NameAt(i));
  return 0;
}
