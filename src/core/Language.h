// Numbered texts: the built-in English string table and the language file that replaces entries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The built-in English text of a string number, or null when the table has none.
const char* BuiltinString(int id);

// The text of a string number in the current language (built-in English as fallback).
std::string GetString(int id);

// printf-style formatting of a numbered text: FormatString(3001, arg...).
std::string FormatString(int id, ...);
