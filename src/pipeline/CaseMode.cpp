// Case modes of names. Case mapping handles non-ASCII letters (core/TextUtil); words are split at
// every character that is neither a letter or digit nor an apostrophe.
#include <cctype>

#include "core/TextUtil.h"
#include "pipeline/FileNaming.h"

namespace {

// Length of the UTF-8 sequence a lead byte starts (1 for stray bytes).
size_t CharLength(unsigned char c) { return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// Characters outside ASCII count as letters: they are what names are made of.
bool IsWordChar(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '\''; }

}  // namespace

std::string ApplyCaseMode(const std::string& value, int mode) {
  switch (mode) {
    case kCaseLower: return plym::ToLowerText(value);
    case kCaseUpper: return plym::ToUpperText(value);
    case kCaseFirst:
    case kCaseWords: break;
    case kCaseSwap: {
      size_t pos = value.find(" / ");
      if (pos == std::string::npos || pos == 0) return value;
      return value.substr(pos + 3) + " / " + value.substr(0, pos);
    }
    default: return value;
  }
  std::string lower = plym::ToLowerText(value), out;
  unsigned char previous = 0;
  for (size_t i = 0; i < lower.size();) {
    size_t len = std::min(CharLength(static_cast<unsigned char>(lower[i])), lower.size() - i);
    std::string ch = lower.substr(i, len);
    bool upper = i == 0 || (mode == kCaseWords && !IsWordChar(previous));
    out += upper ? plym::ToUpperText(ch) : ch;
    previous = static_cast<unsigned char>(lower[i]);
    i += len;
  }
  return out;
}
