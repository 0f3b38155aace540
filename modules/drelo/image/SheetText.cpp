#include "SheetText.h"

#include <cctype>

#include "core/TextClean.h"
#include "core/TextUtil.h"

namespace drelo {

std::string_view WithoutByteOrderMark(std::string_view raw) {
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  return raw;
}

std::string CleanSheetText(std::string_view text) { return plym::Trim(plym::CleanText(text)); }

bool ParseCount(std::string_view text, int64_t max, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  value = v;
  return true;
}

bool ParseMsf(std::string_view text, int64_t& sectors) {
  const size_t a = text.find(':');
  const size_t b = a == std::string_view::npos ? a : text.find(':', a + 1);
  if (b == std::string_view::npos) return false;
  int64_t m = 0, s = 0, f = 0;
  if (!ParseCount(text.substr(0, a), 100000, m) || !ParseCount(text.substr(a + 1, b - a - 1), 59, s) ||
      !ParseCount(text.substr(b + 1), 74, f))
    return false;
  sectors = (m * 60 + s) * 75 + f;
  return true;
}

std::string AtLine(const std::string& sheet, int line, const std::string& message) {
  return line > 0 ? sheet + ":" + std::to_string(line) + ": " + message : sheet + ": " + message;
}

std::vector<std::string> SplitCueWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      word = std::string(line.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
      i = end == std::string_view::npos ? line.size() : end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word.push_back(line[i++]);
    }
    words.push_back(std::move(word));
  }
  return words;
}

bool EqualsAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace drelo
