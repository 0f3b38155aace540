/*
 * Builds an argument vector in two passes. SplitCommandWords cuts the parameter string into words,
 * with quotes grouping text and being dropped. FillPlaceholders then fills each word on its own,
 * and BuildCommand puts the program in front of the filled words.
 */
#include "encoders/CommandTemplate.h"

#include <utility>

std::vector<std::string> SplitCommandWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : text) {
    // Inside quotes every character is kept, blanks and the other quote sign included; only the
    // same sign ends the quoted part, and the word goes on after it, so a"b c"d gives the one word
    // ab cd.
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;  // "" is an empty argument of its own
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A word is pushed only when one was begun, so runs of blanks give no empty words; the clear
      // gives the moved-from string a known empty state.
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string FillPlaceholders(const std::string& word, const CommandValues& v) {
  const std::pair<const char*, const std::string*> placeholders[] = {
      {"%1", &v.input},  {"%2", &v.output}, {"%3", &v.bitsPerSec}, {"%4", &v.kbitPerSec},
      {"%tn", &v.track}, {"%tt", &v.tracks}, {"%a", &v.artist},    {"%b", &v.album},
      {"%t", &v.title},  {"%g", &v.genre},  {"%y", &v.year},
  };
  std::string out;
  for (size_t i = 0; i < word.size();) {
    bool replaced = false;
    if (word[i] == '%') {
      for (const auto& [name, value] : placeholders) {
        // Names are tried in table order, so "%tnx" gives the track value followed by "x", never
        // the title followed by "nx".
        if (word.compare(i, std::char_traits<char>::length(name), name) == 0) {
          out += *value;
          i += std::char_traits<char>::length(name);
          replaced = true;
          break;
        }
      }
    }
    // A '%' that starts no name is copied as it is: "%5" stays "%5".
    if (!replaced) out += word[i++];
  }
  return out;
}

std::vector<std::string> BuildCommand(const std::string& program, const std::string& parameters,
                                      const CommandValues& values) {
  std::vector<std::string> argv{program};
  for (const std::string& word : SplitCommandWords(parameters)) argv.push_back(FillPlaceholders(word, values));
  return argv;
}
