#include "pipeline/FileNaming.h"

#include <cstdio>
#include <cstdlib>

#include "core/Config.h"
#include "core/Paths.h"
#include "core/TextUtil.h"

const char kIllegalChars[10] = {'<', '>', ':', '"', '\\', '/', '|', '*', '?', ' '};

namespace {

// Code of entry i of the table: two hex digits at offset 3*i; missing or unparsable counts as 20.
int RilcCode(const std::string& rilc, int i) {
  size_t at = size_t(3 * i);
  if (at + 2 > rilc.size()) return 0x20;
  std::string hex = rilc.substr(at, 2);
  char* end = nullptr;
  long v = std::strtol(hex.c_str(), &end, 16);
  if (end != hex.c_str() + 2 || v < 0 || v > 255) return 0x20;
  // A replacement that is itself a separator would let a value open a directory.
  if (v == '/' || v == '\\') return '_';
  return int(v);
}

// Identifier character -> field index, or -1.
int FieldIndex(char id) {
  if (id >= '1' && id <= '8') return id - '1';
  if (id == 'Y') return 8;
  if (id == 'G') return 9;
  if (id == 'A') return 10;
  return -1;
}

std::string CleanDirectory(std::string dir) {
  dir = plym::Trim(dir);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < dir.size(); ++i) {
      bool sep = dir[i] == '/';
      if ((sep && i + 1 < dir.size() && dir[i + 1] == '/') || (dir[i] == ' ' && i + 1 < dir.size() && dir[i + 1] == '/')) {
        dir.erase(i, 1);
        changed = true;
        break;
      }
      if (sep && i + 1 < dir.size() && dir[i + 1] == ' ') {
        dir.erase(i + 1, 1);
        changed = true;
        break;
      }
    }
  }
  return plym::Trim(dir);
}

}  // namespace

std::string ReplaceIllegalChars(const std::string& value, const std::string& rilc) {
  std::string v = plym::Trim(value);
  for (int i = 0; i < 10; ++i) {
    int code = RilcCode(rilc, i);
    for (size_t pos = 0; (pos = v.find(kIllegalChars[i], pos)) != std::string::npos;) {
      if (code == 0) {
        v.erase(pos, 1);
      } else {
        v[pos] = char(code);
        ++pos;
      }
    }
  }
  while (!v.empty() && v.back() == '.') v.pop_back();
  return v;
}

std::string ReplaceIllegalChars(const std::string& value) { return ReplaceIllegalChars(value, Config().RILC); }

ExpandedName ExpandFileNameFormat(const std::string& format, const NameFields& fields, const std::string& rilc) {
  NameFields clean;
  for (int i = 0; i < kNameFieldCount; ++i) clean[i] = ReplaceIllegalChars(fields[i], rilc);

  std::string text = format;
  for (auto& c : text)
    if (c == '\\') c = '/';
  size_t b = text.find('%');
  while (b != std::string::npos) {
    if (b + 1 >= text.size()) break;
    int mode = kCaseNone;
    size_t len = 2;
    char id = text[b + 1];
    switch (id) {
      case 'l': mode = kCaseLower; break;
      case 'u': mode = kCaseUpper; break;
      case 'c': mode = kCaseWords; break;
      case 'f': mode = kCaseFirst; break;
      default: break;
    }
    if (mode != kCaseNone) {
      len = 3;
      id = b + 2 < text.size() ? text[b + 2] : '\0';
    }
    int field = FieldIndex(id);
    if (field < 0) {
      b = text.find('%', b + 1);
      continue;
    }
    std::string value = ApplyCaseMode(clean[field], mode);
    text.replace(b, len, value);
    b = text.find('%', b + value.size());
  }

  ExpandedName out;
  size_t d = text.rfind('/');
  if (d == std::string::npos) {
    out.name = SafePathComponent(text);
    return out;
  }
  // Only the format can make a path absolute: a field that came out empty must not.
  std::string trimmedFormat = plym::Trim(format);
  out.absolute = !trimmedFormat.empty() && (trimmedFormat[0] == '/' || trimmedFormat[0] == '\\');
  // Every folder level is made safe on its own; levels that come out empty are dropped, so no
  // value (nor a format level such as "..") can lead out of the base folder.
  std::string dir = CleanDirectory(text.substr(0, d + 1));
  for (size_t start = 0; start < dir.size();) {
    size_t slash = dir.find('/', start);
    if (slash == std::string::npos) slash = dir.size();
    std::string level = SafePathComponent(dir.substr(start, slash - start));
    if (!level.empty()) out.dir += level + "/";
    start = slash + 1;
  }
  if (out.absolute) out.dir = "/" + out.dir;
  out.name = SafePathComponent(text.substr(d + 1));
  return out;
}

ExpandedName ExpandFileNameFormat(const std::string& format, const NameFields& fields) {
  return ExpandFileNameFormat(format, fields, Config().RILC);
}

SplitTitle SplitTrackTitle(const std::string& title, const std::string& albumArtist, bool split, char splitChar) {
  if (split) {
    size_t pos = title.find(splitChar);
    if (pos != std::string::npos && pos > 0)
      return {plym::Trim(title.substr(0, pos)), plym::Trim(title.substr(pos + 1))};
  }
  return {albumArtist, title};
}

NameFields TrackNameFields(const CTrackTask& t) {
  char buf[6][32];
  int number = t.m_nTrackNumber + t.m_nTrackOffset;
  std::snprintf(buf[0], sizeof buf[0], "%d", number);
  std::snprintf(buf[1], sizeof buf[1], "%08x", t.m_dwVolumeId);
  std::snprintf(buf[2], sizeof buf[2], "%08x", t.m_dwCddbId);
  std::snprintf(buf[3], sizeof buf[3], "%02d", number);
  std::snprintf(buf[4], sizeof buf[4], "%02d", t.m_nTotalTracks + t.m_nTrackOffset);
  return {t.m_strArtist, t.m_strAlbum, buf[0], t.m_strTrackName, buf[1], buf[2], buf[3], buf[4],
          t.m_strYear, t.m_strGenre, t.m_strAlbumArtist};
}

ExpandedName BuildTrackFileName(const CTrackTask& task) {
  return ExpandFileNameFormat(Config().FileFormatString, TrackNameFields(task));
}

std::string FileNameOf(const std::string& path) { return plym::SplitPath(path).Name(); }

std::string DirectoryOf(const std::string& path) { return plym::SplitPath(path).dir; }

std::string StripExtension(const std::string& path) {
  plym::PathParts p = plym::SplitPath(path);
  return p.dir + p.stem;
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  plym::PathParts p = plym::SplitPath(path);
  return p.dir + FitFileName(p.stem + "." + extension);
}

bool SetTrackOutputPath(CTrackTask& task, const std::string& extension) {
  ExpandedName n = BuildTrackFileName(task);
  if (n.name.empty()) n.name = "_";
  std::string base = Config().GetMP3OutputDir();
  // The name part may itself hold dots ("03 T.N.T"): the extension is added, never substituted.
  std::string name = FitFileName(n.name + "." + extension);
  // A track always lands below the output folder, even for a format that starts with a separator.
  std::string dir = n.absolute ? n.dir.substr(1) : n.dir;
  if (!IsSafeRelativePath(dir + name)) return false;
  task.m_strOutputDir = base + dir;
  task.m_strFile = task.m_strOutputDir + name;
  return true;
}

namespace {
// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
std::string CutUtf8(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}
constexpr size_t kMaxKeptExtension = 32;
}  // namespace

std::string SafePathComponent(const std::string& text) {
  std::string c = text;
  for (char& ch : c)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F || ch == '/') ch = '_';
  c = FitFileName(c);
  // Blanks at both ends and dots at the end go together, in any order, until neither is left:
  // ". .", ".. ." or "..." can never survive as a name.
  for (std::string prev; prev != c;) {
    prev = c;
    c = plym::Trim(c);
    while (!c.empty() && c.back() == '.') c.pop_back();
  }
  return c;
}

bool IsSafeRelativePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return false;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string level = path.substr(start, slash - start);
    const bool last = slash == path.size();
    if (level.empty()) {
      if (!last || start == 0) return false;  // "a//b" or "", but "a/" ends a folder path
    } else if (level.size() > kMaxNameBytes || level.find_first_not_of('.') == std::string::npos) {
      return false;
    } else {
      for (unsigned char ch : level)
        if (ch < 0x20 || ch == 0x7F) return false;
    }
    start = slash + 1;
  }
  return true;
}

std::string FitFileName(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  plym::PathParts parts = plym::SplitPath(name);
  if (parts.ext.empty() || parts.ext.size() + 1 > kMaxKeptExtension || parts.dir.size())
    return CutUtf8(name, limit);
  return CutUtf8(parts.stem, limit - parts.ext.size() - 1) + "." + parts.ext;
}

bool CreateOutputDirectory(const std::string& dir) {
  if (dir.empty()) return false;
  return plym::CreateDirectories(dir);
}
