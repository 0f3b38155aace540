/*
 * Parses the CUETools database lookup reply with a small hand-written XML scanner and derives
 * verdicts from it. ParseCtdbReply walks the text once. It skips comments, CDATA, declarations and
 * element text, and keeps the open element names to check nesting. For each <entry> directly under
 * the <ctdb> root it hands the attributes to ReadEntry, which validates them with ParseHex32 and
 * ParseCount. Attribute values have already been decoded by DecodeEntities. CtdbTocString builds
 * the string a lookup sends, and the verdict functions compare a rip's disc or track CRC against
 * the parsed records.
 */
#include "metadata/Ctdb.h"

#include <cctype>
#include <map>

#include "disc/CDInfo.h"

namespace {

// Bounds on what one reply can make the parser hold: at most 32 open elements, the root included,
// and at most 10000 records.
constexpr size_t kMaxDepth = 32;
constexpr size_t kMaxEntries = 10000;

// A name starts with a letter, '_' or ':' and may go on with digits, '-' and '.'; the same rules
// serve element and attribute names.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
bool IsNameChar(char c) {
  return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the five named entities and character references; false for anything else.
bool DecodeEntities(const std::string& raw, std::string& out) {
  // Characters other than '&' are copied as they are; each reference is replaced by one character,
  // and any unreadable reference fails the whole value.
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const size_t end = raw.find(';', i);
    // A reference runs from '&' to the next ';' with at most 11 characters between; a missing ';'
    // or a longer name fails.
    if (end == std::string::npos || end - i > 12) return false;
    const std::string name = raw.substr(i + 1, end - i - 1);
    static const std::map<std::string, char> named = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (auto it = named.find(name); it != named.end()) {
      out += it->second;
    } else if (name.size() > 1 && name[0] == '#') {
      // "&#65;" and "&#x41;" both give 'A'; the 8-digit cap keeps `code` within 32 bits, and
      // "&#0;" or "&#233;" become '?'.
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits = name.substr(hex ? 2 : 1);
      if (digits.empty() || digits.size() > 8) return false;
      unsigned long code = 0;
      for (char c : digits) {
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                             : -1;
        if (d < 0) return false;
        code = code * (hex ? 16 : 10) + unsigned(d);
      }
      // The values we read are ASCII; other characters stand as '?'.
      out += code > 0 && code < 0x80 ? char(code) : '?';
    } else {
      return false;
    }
    // Resume at the ';', which the loop's ++i then steps past.
    i = end;
  }
  return true;
}

// Exactly eight hex digits in either case, e.g. "0a1B2c3D" gives 0x0A1B2C3D; a shorter value or a
// "0x" prefix fails.
bool ParseHex32(const std::string& text, uint32_t& value) {
  if (text.size() != 8) return false;
  value = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = value << 4 | uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return true;
}

// One to nine digits with no sign, so the largest value, 999999999, fits a 32-bit int; "" or "-1"
// fails.
bool ParseCount(const std::string& text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// One record's attributes into `entry`; the reason when a value is malformed.
std::optional<std::string> ReadEntry(const std::map<std::string, std::string>& attrs, CtdbEntry& entry) {
  // The pointer refers into `attrs`; nullptr means the attribute is absent.
  auto get = [&attrs](const char* name) -> const std::string* {
    auto it = attrs.find(name);
    return it == attrs.end() ? nullptr : &it->second;
  };
  const std::string* crc = get("crc32");
  // Only crc32 and confidence are required; a bad one rejects the record, and ParseCtdbReply then
  // rejects the whole reply.
  if (!crc || !ParseHex32(*crc, entry.crc)) return std::string("a record without a valid crc32");
  const std::string* confidence = get("confidence");
  if (!confidence || !ParseCount(*confidence, entry.confidence))
    return std::string("a record without a valid confidence");
  // Only letters and digits are kept, up to 32; other characters are dropped rather than rejected.
  if (const std::string* id = get("id")) {
    for (char c : *id)
      if (std::isalnum(static_cast<unsigned char>(c)) && entry.id.size() < 32) entry.id += c;
  }
  if (const std::string* list = get("trackcrcs")) {
    std::string word;
    // Splits on whitespace. The loop runs one index past the end so that the last word is flushed,
    // and runs of spaces give empty words, which are skipped. A word that is not eight hex digits,
    // or a 100th CRC, rejects the record.
    for (size_t i = 0; i <= list->size(); ++i) {
      if (i < list->size() && !IsSpace((*list)[i])) {
        word += (*list)[i];
        continue;
      }
      if (word.empty()) continue;
      uint32_t value = 0;
      if (!ParseHex32(word, value) || entry.trackCrcs.size() >= 99) return std::string("a record with malformed trackcrcs");
      entry.trackCrcs.push_back(value);
      word.clear();
    }
  }
  if (const std::string* toc = get("toc")) {
    // A TOC over 1200 characters, or with other characters, is silently left out instead of
    // failing the record.
    if (toc->size() <= 1200 && toc->find_first_not_of("0123456789:-") == std::string::npos) entry.toc = *toc;
  }
  return std::nullopt;
}

}  // namespace

// Audio tracks at 0 and 15000, a data track at 30000 and lead-out 40000 give
// "0:15000:-30000:40000".
std::string CtdbTocString(const std::vector<AccurateRipTocTrack>& tracks, uint32_t leadOut) {
  std::string toc;
  for (const AccurateRipTocTrack& t : tracks) toc += (t.audio ? "" : "-") + std::to_string(t.start) + ":";
  return toc + std::to_string(leadOut);
}

std::string CtdbTocString(const CDInfo& album) {
  std::vector<AccurateRipTocTrack> tracks;
  const int count = album.GetNumTracks();
  for (int i = 0; i < count; ++i) {
    const CTocEntry& e = album.GetTocEntry(i);
    // A track is audio when kTocDataFlag is clear in its flags.
    tracks.push_back({e.btTrack, e.dwStartSector, (e.btFlags & kTocDataFlag) == 0});
  }
  // Entry `count`, one past the last track, is read as the lead-out; with no tracks the string is
  // just "0".
  return CtdbTocString(tracks, count > 0 ? album.GetTocEntry(count).dwStartSector : 0);
}

std::optional<std::vector<CtdbEntry>> ParseCtdbReply(const std::string& xml, std::string& error) {
  std::vector<CtdbEntry> entries;
  std::vector<std::string> open;  // element names from the root down
  // Once the root has closed, any further element is a second document element.
  bool rootSeen = false;
  size_t i = 0;
  auto fail = [&error](const std::string& why) {
    error = why;
    return std::nullopt;
  };
  const auto truncated = [&] { return fail("truncated CTDB reply (the document ends inside an element)"); };
  // Each pass checks the text before the next '<', then consumes one markup item. Only whitespace
  // and byte-order-mark bytes may stand outside the root; text inside elements is skipped unread.
  while (true) {
    const size_t lt = xml.find('<', i);
    const std::string text = xml.substr(i, lt == std::string::npos ? std::string::npos : lt - i);
    if (open.empty() && text.find_first_not_of(" \t\r\n\xEF\xBB\xBF") != std::string::npos)
      return fail("malformed CTDB reply (text outside the document)");
    if (lt == std::string::npos) break;
    i = lt;
    // Comments and CDATA are tested before the generic "<?"/"<!" case, because that case stops at
    // the first '>', which may lie inside them.
    if (xml.compare(i, 4, "<!--") == 0) {
      const size_t end = xml.find("-->", i + 4);
      if (end == std::string::npos) return truncated();
      i = end + 3;
      continue;
    }
    if (xml.compare(i, 9, "<![CDATA[") == 0) {
      const size_t end = xml.find("]]>", i + 9);
      if (end == std::string::npos) return truncated();
      if (open.empty()) return fail("malformed CTDB reply (text outside the document)");
      i = end + 3;
      continue;
    }
    if (xml.compare(i, 2, "<?") == 0 || xml.compare(i, 2, "<!") == 0) {
      const size_t end = xml.find('>', i + 2);
      if (end == std::string::npos) return truncated();
      i = end + 1;
      continue;
    }
    const bool closing = xml.compare(i, 2, "</") == 0;
    i += closing ? 2 : 1;
    const size_t nameStart = i;
    // Running out of input mid-tag is reported as truncation, separate from content that is
    // malformed.
    if (i >= xml.size()) return truncated();
    if (!IsNameStart(xml[i])) return fail("malformed CTDB reply (a tag without a name at byte " + std::to_string(i) + ")");
    while (i < xml.size() && IsNameChar(xml[i])) ++i;
    const std::string name = xml.substr(nameStart, i - nameStart);
    std::map<std::string, std::string> attrs;
    bool empty = false;
    while (true) {
      while (i < xml.size() && IsSpace(xml[i])) ++i;
      if (i >= xml.size()) return truncated();
      if (xml[i] == '>') {
        ++i;
        break;
      }
      // "/>" is accepted only on opening tags; a closing tag may carry no attributes at all.
      if (!closing && xml.compare(i, 2, "/>") == 0) {
        i += 2;
        empty = true;
        break;
      }
      if (closing || !IsNameStart(xml[i]))
        return fail("malformed CTDB reply (unexpected character in <" + name + ">)");
      const size_t attrStart = i;
      while (i < xml.size() && IsNameChar(xml[i])) ++i;
      const std::string attr = xml.substr(attrStart, i - attrStart);
      while (i < xml.size() && IsSpace(xml[i])) ++i;
      if (i >= xml.size()) return truncated();
      if (xml[i] != '=') return fail("malformed CTDB reply (attribute " + attr + " without a value)");
      ++i;
      while (i < xml.size() && IsSpace(xml[i])) ++i;
      if (i >= xml.size()) return truncated();
      const char quote = xml[i];
      if (quote != '"' && quote != '\'') return fail("malformed CTDB reply (unquoted value of " + attr + ")");
      const size_t end = xml.find(quote, i + 1);
      if (end == std::string::npos) return truncated();
      const std::string raw = xml.substr(i + 1, end - i - 1);
      // The raw value is checked for '<', then decoded; a repeated attribute name fails instead of
      // overwriting.
      if (raw.find('<') != std::string::npos) return fail("malformed CTDB reply ('<' in the value of " + attr + ")");
      std::string value;
      if (!DecodeEntities(raw, value)) return fail("malformed CTDB reply (bad character reference in " + attr + ")");
      if (!attrs.emplace(attr, value).second) return fail("malformed CTDB reply (attribute " + attr + " given twice)");
      i = end + 1;
    }
    if (closing) {
      // A closing tag must match the innermost open element: "<ctdb><entry></ctdb>" fails at
      // "</ctdb>".
      if (open.empty() || open.back() != name) return fail("malformed CTDB reply (</" + name + "> closes nothing)");
      open.pop_back();
      continue;
    }
    if (open.empty()) {
      if (rootSeen) return fail("malformed CTDB reply (a second document element)");
      if (name != "ctdb") return fail("not a CTDB reply (its document element is <" + name + ">)");
      rootSeen = true;
    }
    // Only <entry> elements directly under the root are records, and deeper ones are ignored. A
    // self-closing <entry .../> counts too, since its attributes are read before the empty check.
    if (open.size() == 1 && name == "entry") {
      if (entries.size() >= kMaxEntries) return fail("malformed CTDB reply (too many records)");
      CtdbEntry entry;
      if (auto why = ReadEntry(attrs, entry)) return fail("malformed CTDB reply (" + *why + ")");
      entries.push_back(std::move(entry));
    }
    // Self-closing elements are never pushed, so they need no closing tag.
    if (!empty) {
      if (open.size() >= kMaxDepth) return fail("malformed CTDB reply (elements nested too deep)");
      open.push_back(name);
    }
  }
  if (!open.empty()) return truncated();
  if (!rootSeen) return fail("not a CTDB reply (no document element)");
  // A root without records gives an empty list, not an error.
  return entries;
}

// Any record makes the result at least Differs, and each record with the disc's CRC adds its
// confidence. A later mismatch never downgrades Verified. Records (A, 5), (B, 3), (A, 2) checked
// with CRC A give Verified with 7.
CtdbVerdict CtdbDiscVerdict(const std::vector<CtdbEntry>& entries, uint32_t discCrc) {
  CtdbVerdict verdict;
  for (const CtdbEntry& e : entries) {
    if (verdict.result == CtdbResult::NotPresent) verdict.result = CtdbResult::Differs;
    if (e.crc != discCrc) continue;
    verdict.result = CtdbResult::Verified;
    verdict.confidence += e.confidence;
  }
  return verdict;
}

CtdbVerdict CtdbTrackVerdict(const std::vector<CtdbEntry>& entries, int index, int audioTracks, uint32_t crc) {
  CtdbVerdict verdict;
  for (const CtdbEntry& e : entries) {
    // Records whose track-CRC count differs from `audioTracks` are skipped, as is every record
    // when `index` is out of range; both cases leave NotPresent.
    if (index < 0 || int(e.trackCrcs.size()) != audioTracks || index >= audioTracks) continue;
    if (verdict.result == CtdbResult::NotPresent) verdict.result = CtdbResult::Differs;
    if (e.trackCrcs[size_t(index)] != crc) continue;
    verdict.result = CtdbResult::Verified;
    verdict.confidence += e.confidence;
  }
  return verdict;
}

std::string CtdbVerdictText(const CtdbVerdict& verdict) {
  switch (verdict.result) {
    case CtdbResult::Verified:
      return "verified (confidence " + std::to_string(verdict.confidence) + ")";
    case CtdbResult::Differs:
      return "differs";
    case CtdbResult::NotPresent:
      // NotPresent, and any value outside the enum, falls through to "not present".
      break;
  }
  return "not present";
}
