// Case conversion of UTF-8 text through the C.UTF-8 locale's wide-character tables.
#include <locale.h>
#include <wctype.h>

#include "pipeline/FileNaming.h"

namespace {

locale_t Utf8Locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    return l;
  }();
  return loc;
}

// Decodes UTF-8; an invalid byte stands for itself (Latin-1), so nothing is lost.
std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char cc = s[i + k];
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(c);
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

std::string Encode(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

char32_t Lower(char32_t c) { return char32_t(towlower_l(wint_t(c), Utf8Locale())); }
char32_t Upper(char32_t c) { return char32_t(towupper_l(wint_t(c), Utf8Locale())); }
bool IsAlnum(char32_t c) { return iswalnum_l(wint_t(c), Utf8Locale()); }

}  // namespace

std::string ApplyCaseMode(const std::string& value, int mode) {
  if (mode == kCaseSwap) {
    size_t pos = value.find(" / ");
    if (pos == std::string::npos || pos == 0) return value;
    return value.substr(pos + 3) + " / " + value.substr(0, pos);
  }
  if (mode < kCaseLower || mode > kCaseWords) return value;
  std::u32string s = Decode(value);
  for (auto& c : s) c = mode == kCaseUpper ? Upper(c) : Lower(c);
  if ((mode == kCaseFirst || mode == kCaseWords) && !s.empty()) s[0] = Upper(s[0]);
  if (mode == kCaseWords)
    for (size_t i = 1; i < s.size(); ++i)
      if (!IsAlnum(s[i - 1]) && s[i - 1] != U'\'') s[i] = Upper(s[i]);
  return Encode(s);
}
