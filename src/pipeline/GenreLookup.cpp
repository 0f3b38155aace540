#include "pipeline/GenreLookup.h"

#include <taglib/id3v1genres.h>

// Until the program's genre table is available, the standard version 1 list stands in.
int Id3v1GenreNumber(const std::string& name) {
  if (name.empty()) return 255;
  int n = TagLib::ID3v1::genreIndex(TagLib::String(name, TagLib::String::UTF8));
  return n < 0 || n > 254 ? 255 : n;
}

std::string Id3v1GenreName(int number) {
  if (number < 0 || number >= 255) return {};
  return TagLib::ID3v1::genre(number).to8Bit(true);
}
