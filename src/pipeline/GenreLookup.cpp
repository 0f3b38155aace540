/*
 * Maps genre names to ID3 version 1 numbers and back through the shared genre table, with 255
 * meaning no genre.
 */
#include "pipeline/GenreLookup.h"

#include "disc/GenreTable.h"

int Id3v1GenreNumber(const std::string& name) {
  CGenreTable& table = Genres();
  int index = table.FindName(name);
  return index < 0 ? 255 : table.NumberAt(index);
}

std::string Id3v1GenreName(int number) {
  if (number < 0 || number >= 255 || Genres().IndexOfNumber(number) < 0) return {};
  return Genres().NameOfNumber(number);
}
