// The parameter string of an external encoder, turned into an argument vector. The string is split
// into words first (blanks separate words; double or single quotes group blanks into one word and
// are removed), and only then are the placeholders of each word filled in, so an album text can
// never add, split or join arguments, whatever characters it holds.
#pragma once
#include <string>
#include <vector>

// The values of the placeholders, in the order they are matched at each '%' ("%tn" and "%tt" before
// "%t").
struct CommandValues {
  std::string input;      // %1  the input WAV file, or "-" for standard input
  std::string output;     // %2  the file the program writes
  std::string bitsPerSec; // %3  bit rate in bit/s
  std::string kbitPerSec; // %4  bit rate in kbit/s
  std::string track;      // %tn track number, two digits
  std::string tracks;     // %tt number of tracks, two digits
  std::string artist;     // %a
  std::string album;      // %b
  std::string title;      // %t
  std::string genre;      // %g
  std::string year;       // %y
};

// The words of a parameter string. An unclosed quote runs to the end of the string.
std::vector<std::string> SplitCommandWords(const std::string& text);
// One word with every placeholder replaced; inserted text is not searched again.
std::string FillPlaceholders(const std::string& word, const CommandValues& values);
// The program followed by the filled words of the parameter string.
std::vector<std::string> BuildCommand(const std::string& program, const std::string& parameters,
                                      const CommandValues& values);
