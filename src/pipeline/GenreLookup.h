// ID3 version 1 genre numbers of genre names, from the program's genre table.
#pragma once
#include <string>

// The version 1 number of a genre name, or 255 when it has none.
int Id3v1GenreNumber(const std::string& name);
// The name of a version 1 genre number, or "" when the table has none (255 included).
std::string Id3v1GenreName(int number);
