/*
 * UTF-8 primitives for the other text code. DecodeUtf8 validates and decodes one sequence, and
 * AppendUtf8 encodes one code point; IsValidUtf8 and MapCase walk a text with them. Case mapping
 * handles ASCII itself and asks the C.UTF-8 locale's wide-character tables for every other code
 * point. EqualsNoCase tries a byte comparison with ASCII folding first, and decodes only when
 * non-ASCII bytes leave the answer open.
 */
#include "core/TextUtil.h"

#include <locale.h>
#include <wctype.h>

namespace plym {
namespace {

// The C.UTF-8 locale gives full case tables whatever locale the process runs in.
locale_t Utf8Locale() {
  // Created once, on first use. When the locale is missing, newlocale returns 0, and Lower and
  // Upper then leave non-ASCII code points unchanged.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

}  // namespace

size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  unsigned char c = b(0);
  // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
  // 11110xxx is 4. A continuation byte or any byte from 0xF8 up gives 0. The caller must pass i <
  // text.size(), because b(0) is read before any bounds check.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  // Keeps the lead byte's payload bits, and each continuation byte then adds 6 bits. For C3 A9:
  // (0x03 << 6) | 0x29 = 0xE9.
  cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, values past U+10FFFF and UTF-16 surrogates. For example, C0 80 decodes
  // to 0, which is below the two-byte minimum of 0x80.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void AppendUtf8(char32_t cp, std::string& out) {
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
    // Callers pass code points up to U+10FFFF. Everything from U+10000 up takes the four-byte
    // form.
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

namespace {

template <typename Map>
std::string MapCase(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = DecodeUtf8(text, i, cp);
    // An invalid byte is copied as it is and decoding resumes at the next byte, so bytes that are
    // not UTF-8 pass through unchanged.
    if (len == 0) {
      out += text[i++];
      continue;
    }
    AppendUtf8(map(cp), out);
    i += len;
  }
  return out;
}

char32_t Lower(char32_t cp) {
  // ASCII letters are shifted by 32 directly, so the common case needs no locale.
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  locale_t loc = Utf8Locale();
  return loc ? char32_t(towlower_l(wint_t(cp), loc)) : cp;
}

char32_t Upper(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  locale_t loc = Utf8Locale();
  return loc ? char32_t(towupper_l(wint_t(cp), loc)) : cp;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string ToLowerText(std::string_view text) { return MapCase(text, Lower); }
std::string ToUpperText(std::string_view text) { return MapCase(text, Upper); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // ASCII letters map among themselves and equal non-ASCII bytes map alike, so most comparisons
  // are settled without decoding.
  const auto asciiLower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const auto isAscii = [](std::string_view s) {
    for (char c : s)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  };
  // Same-length texts that match byte for byte after ASCII folding are equal. For this to hold,
  // their non-ASCII bytes must be identical.
  if (a.size() == b.size()) {
    bool same = true;
    for (size_t i = 0; i < a.size() && same; ++i)
      same = asciiLower(static_cast<unsigned char>(a[i])) == asciiLower(static_cast<unsigned char>(b[i]));
    if (same) return true;
  }
  // For two pure-ASCII texts, the pass above was final: a different length or a differing letter
  // means they are unequal.
  if (isAscii(a) && isAscii(b)) return false;
  // Otherwise both texts are fully case-mapped and compared. This also catches letters whose other
  // case has a different byte length.
  return ToLowerText(a) == ToLowerText(b);
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      // A Latin-1 byte is the code point U+0080..U+00FF, which always takes two bytes: 0xE9 gives
      // C3 A9, and 0x80 gives C2 80.
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace plym
