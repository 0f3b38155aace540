/*
 * Turns language-file text into LanguageTables and formats entries back into file lines.
 * ParseLanguageText splits the text into lines, then trims and unescapes each one. It stores the
 * CODEPAGE, LANGUAGE, SUBLANG and REVISION settings in the tables and hands every other line to
 * ParseEntry, which yields a kind, a hex key and the quoted text. Entry text that is not valid
 * UTF-8 is converted from the code page in force at that point. LoadLanguageFile reads a file
 * whole before parsing it, and FormatLanguageEntry with EscapeLangText produces the reverse form.
 */
#include "core/LanguageFile.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>

#include "core/AtomicFile.h"
#include "core/TextUtil.h"

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Converts a legacy single-byte text of the given Windows code page to UTF-8; on failure the
// text is returned unchanged.
std::string FromCodePage(const std::string& text, int codePage) {
  std::string from = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == iconv_t(-1)) return text;
  // UTF-8 takes at most four bytes per source byte, so this buffer holds any complete conversion;
  // the extra four bytes keep it non-empty for empty input.
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // Any conversion error, such as a byte the code page does not define, returns the original bytes
  // rather than a partial result.
  if (r == size_t(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

bool ParseHex(const std::string& s, uint32_t& value) {
  // Nine or more digits could overflow 32 bits, and an empty id is rejected. Example: "0BB8" gives
  // 3000.
  if (s.empty() || s.size() > 8) return false;
  value = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    value = value * 16 + uint32_t(d);
  }
  return true;
}

// An entry line: '#', optional kind letter, hex key, '#', then the quoted text.
bool ParseEntry(const std::string& line, LangEntryKind& kind, uint32_t& key, std::string& text) {
  if (line.empty() || line[0] != '#') return false;
  size_t close = line.find('#', 1);
  if (close == std::string::npos) return false;
  std::string id = line.substr(1, close - 1);
  kind = LangEntryKind::String;
  // Example: a line #M8030# "Open" gives Menu, key 0x8030 and text Open. A 'D' prefix counts only
  // with exactly nine characters, so #DEAD# stays a string entry with key 0xDEAD.
  if (!id.empty() && (id[0] == 'M' || id[0] == 'm')) {
    kind = LangEntryKind::Menu;
    id.erase(0, 1);
  } else if (id.size() == 9 && (id[0] == 'D' || id[0] == 'd')) {
    // "D" and eight hex digits; a four-digit string key may itself begin with the hex digit D.
    kind = LangEntryKind::Dialog;
    id.erase(0, 1);
  }
  // A kind letter with no digits after it, or any non-hex character, rejects the whole line.
  if (!ParseHex(id, key)) return false;
  size_t q1 = line.find('"', close + 1);
  if (q1 == std::string::npos) return false;
  size_t q2 = line.find('"', q1 + 1);
  if (q2 == std::string::npos) return false;
  // Anything after the second quote is dropped, so the text itself can hold no double quote.
  text = line.substr(q1 + 1, q2 - q1 - 1);
  return true;
}

}  // namespace

const std::string* LanguageTables::Find(LangEntryKind kind, uint32_t key) const {
  // A linear scan in file order, so among duplicate keys the first one loaded wins.
  for (const auto& [k, text] : Of(kind))
    if (k == key) return &text;
  return nullptr;
}

std::string UnescapeLangText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash before any other character, or at the very end, is copied unchanged.
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[i + 1];
      if (n == 't' || n == 'n' || n == 'r') {
        out += n == 't' ? '\t' : n == 'n' ? '\n' : '\r';
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string EscapeLangText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string FormatLanguageEntry(LangEntryKind kind, uint32_t key, const std::string& text) {
  char head[32];
  // %04X pads to at least four digits but prints larger keys in full. Example: string key 3000
  // gives #0BB8#, and dialog key 0x0BE00414 gives #D0BE00414#.
  if (kind == LangEntryKind::String) std::snprintf(head, sizeof head, "#%04X#", key);
  else if (kind == LangEntryKind::Menu) std::snprintf(head, sizeof head, "#M%04X#", key);
  else std::snprintf(head, sizeof head, "#D%08X#", key);
  return std::string(head) + " \"" + EscapeLangText(text) + "\"";
}

void ParseLanguageText(const std::string& text, LanguageTables& tables) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    pos = end + 1;
    // The length limit counts raw bytes, because truncation happens before CRs are dropped and
    // before unescaping.
    if (raw.size() > kMaxLanguageLineLength) raw.resize(kMaxLanguageLineLength);
    std::string line;
    for (char c : raw)
      if (c != '\r') line += c;
    // The whole line is unescaped before it is parsed, so an escape anywhere in it, not only
    // inside the quotes, becomes a control character.
    line = UnescapeLangText(line);

    if (StartsWith(line, "CODEPAGE=")) {
      // atoi yields 0 for a non-numeric value. The code page affects only the entries after this
      // line, since each entry is converted as it is read.
      tables.codePage = std::atoi(line.c_str() + 9);
    } else if (StartsWith(line, "LANGUAGE=")) {
      tables.language = std::atoi(line.c_str() + 9);
    } else if (StartsWith(line, "SUBLANG=")) {
      tables.subLanguage = std::atoi(line.c_str() + 8);
    } else if (StartsWith(line, "REVISION=")) {
      size_t v = line.find(",v ");
      if (v != std::string::npos) {
        size_t start = v + 3;
        // Takes the word after ",v " up to the next space or the line end. A REVISION line without
        // ",v " leaves the revision unchanged.
        tables.revision = line.substr(start, line.find(' ', start) - start);
      }
    } else {
      LangEntryKind kind;
      uint32_t key;
      std::string entry;
      if (!ParseEntry(line, kind, key, entry)) continue;
      if (!plym::IsValidUtf8(entry)) entry = FromCodePage(entry, tables.codePage);
      tables.Of(kind).emplace_back(key, std::move(entry));
    }
  }
}

bool LoadLanguageFile(const std::string& path, LanguageTables& tables) {
  std::string text, error;
  // The tables are touched only after a successful read, so on failure they keep their earlier
  // content.
  if (!plym::ReadWholeFile(path, text, plym::kMaxTextFileBytes, &error)) {
    plym::ReportFileProblem(path, error, false);  // a FIFO or a huge file in its place is named
    return false;
  }
  ParseLanguageText(text, tables);
  return true;
}
