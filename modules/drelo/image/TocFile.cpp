// cdrdao toc files: tracks built in disc order from FILE/AUDIOFILE (start and length, #offset),
// DATAFILE, SILENCE, ZERO and PREGAP, with START marking index 1, CD_TEXT blocks, ISRC and flags.
// Raw audio files hold big-endian samples unless SWAP is given; a WAVE (or other sound) file is read
// through its header.
#include <cctype>

#include "ImageLayout.h"
#include "LayoutBuilder.h"
#include "SheetText.h"

namespace drelo {

namespace {

// A token with the line it starts on. End, the default kind, also marks the end of the text and
// the stop made after a control byte.
struct Token {
  enum Kind { Word, String, Open, Close, End } kind = End;
  std::string text;
  int line = 0;
};

// Cuts toc text into words, quoted strings and braces, with one token of lookahead. Peek scans
// ahead once, and Next hands out that token before it scans again. It keeps a reference to the
// text, so the text must outlive it.
class Tokens {
 public:
  explicit Tokens(const std::string& text) : m_text(text) {}

  Token Next() {
    if (m_peeked) {
      m_peeked = false;
      return m_peek;
    }
    return Scan();
  }
  const Token& Peek() {
    if (!m_peeked) {
      m_peek = Scan();
      m_peeked = true;
    }
    return m_peek;
  }
  // Set, together with badLine, when Scan meets a byte below 0x20 that is not white space.
  // Scanning then jumps to the end, so the reader sees End, and Read reports the bad byte after
  // Body.
  bool bad = false;  // a byte no toc file holds
  int badLine = 0;

 private:
  Token Scan() {
    const std::string& s = m_text;
    // Blanks and // comments are skipped in turns, counting newlines, so several comment lines in
    // a row are all passed over.
    for (;;) {
      while (m_pos < s.size() && std::isspace(static_cast<unsigned char>(s[m_pos]))) {
        if (s[m_pos] == '\n') ++m_line;
        ++m_pos;
      }
      if (m_pos + 1 < s.size() && s[m_pos] == '/' && s[m_pos + 1] == '/') {
        while (m_pos < s.size() && s[m_pos] != '\n') ++m_pos;
        continue;
      }
      break;
    }
    Token t;
    t.line = m_line;
    if (m_pos >= s.size()) return t;
    const char c = s[m_pos];
    // Blanks were skipped above, so this catches control bytes such as NUL. Bytes from 0x80 up
    // pass as text.
    if (static_cast<unsigned char>(c) < 0x20) {
      bad = true;
      badLine = m_line;
      m_pos = s.size();
      return t;
    }
    // A comma becomes a one-character Word, so it is reported as unexpected wherever the grammar
    // has no place for it.
    if (c == '{' || c == '}' || c == ',') {
      ++m_pos;
      t.kind = c == '{' ? Token::Open : c == '}' ? Token::Close : Token::Word;
      t.text = std::string(1, c);
      return t;
    }
    if (c == '"') {
      t.kind = Token::String;
      ++m_pos;
      while (m_pos < s.size() && s[m_pos] != '"') {
        if (s[m_pos] == '\n') ++m_line;
        // A backslash and up to three octal digits give one byte: \101 gives 65, and values above
        // 255 keep their low eight bits. Before any other character the backslash is dropped and
        // the character kept, so \" does not end the string.
        if (s[m_pos] == '\\' && m_pos + 1 < s.size()) {
          ++m_pos;
          if (s[m_pos] >= '0' && s[m_pos] <= '7') {
            int v = 0;
            for (int k = 0; k < 3 && m_pos < s.size() && s[m_pos] >= '0' && s[m_pos] <= '7'; ++k) v = v * 8 + (s[m_pos++] - '0');
            t.text.push_back(char(v & 0xFF));
            continue;
          }
        }
        t.text.push_back(s[m_pos++]);
      }
      // Steps over the closing quote. On an unterminated string this moves past the end, and the
      // size checks then treat the position as the end.
      ++m_pos;
      return t;
    }
    t.kind = Token::Word;
    while (m_pos < s.size() && !std::isspace(static_cast<unsigned char>(s[m_pos])) && s[m_pos] != '{' &&
           s[m_pos] != '}' && s[m_pos] != '"' && s[m_pos] != ',')
      t.text.push_back(s[m_pos++]);
    return t;
  }

  const std::string& m_text;
  size_t m_pos = 0;
  int m_line = 1;
  bool m_peeked = false;
  Token m_peek;
};

struct DataMode {
  const char* name;
  int32_t bytes;  // per sector in a data file
  bool audio;
};

// The bytes per sector that each mode holds in a file. Amount and DiscBytesOf scale data-track
// lengths by it, while audio counts kSectorBytes per disc sector.
constexpr DataMode kModes[] = {{"AUDIO", 2352, true},         {"MODE0", 2336, false},       {"MODE1", 2048, false},
                               {"MODE1_RAW", 2352, false},    {"MODE2", 2336, false},       {"MODE2_FORM1", 2048, false},
                               {"MODE2_FORM2", 2324, false},  {"MODE2_FORM_MIX", 2332, false}, {"MODE2_RAW", 2352, false}};

// Reads the tokens in one pass and appends each track's contents to the disc through m_disc as
// they come. A track's begin, start and flags are gathered in m_trackInfo and pushed to m_out when
// FinishTrack closes it.
class TocReader {
 public:
  TocReader(const std::string& sheet, SourceResolver& files, ImageLayout& out, std::string& error)
      : m_sheet(sheet), m_files(files), m_out(out), m_error(error), m_disc(out) {}

  bool Read(const std::string& text) {
    Tokens tokens(text);
    m_tok = &tokens;
    bool ok = Body();
    // Body stops at the End that a control byte produces and may still succeed, so the bad flag
    // turns that into a failure here.
    if (ok && tokens.bad) ok = Fail(tokens.badLine, "not a toc file (binary data)");
    if (ok && m_out.tracks.empty()) ok = Fail(0, "no TRACK in the toc file");
    if (!ok) return false;
    // The lead-out is the bytes written for all tracks, divided into whole sectors.
    m_out.leadOut = m_disc.DiscBytes() / kSectorBytes;
    return CheckLayout(m_out, m_error);
  }

 private:
  // Keeps only the first message, so an error set deep inside a call is not overwritten by
  // callers. It always returns false, so callers can return it.
  bool Fail(int line, const std::string& message) {
    if (m_error.empty()) m_error = AtLine(m_sheet, line, message);
    return false;
  }
  bool Is(const Token& t, const char* word) const { return t.kind == Token::Word && EqualsAscii(t.text, word); }

  bool Body() {
    for (;;) {
      Token t = m_tok->Next();
      if (t.kind == Token::End) return FinishTrack();
      // Disc-type words carry nothing the layout keeps.
      if (Is(t, "CD_DA") || Is(t, "CD_ROM") || Is(t, "CD_ROM_XA") || Is(t, "CD_I")) continue;
      if (Is(t, "CATALOG")) {
        Token v = m_tok->Next();
        if (v.kind != Token::String) return Fail(v.line, "CATALOG needs a quoted number");
        m_out.catalog = CleanSheetText(v.text);
        continue;
      }
      if (Is(t, "CD_TEXT")) {
        // A CD_TEXT block before the first TRACK fills the disc's fields; one after a TRACK fills
        // that track's fields.
        if (!CdText(m_track ? &m_trackInfo : nullptr)) return false;
        continue;
      }
      if (Is(t, "TRACK")) {
        // TRACK first closes the open track, so each track ends where the next one begins.
        if (!FinishTrack() || !StartTrack(t)) return false;
        continue;
      }
      if (!m_track) return Fail(t.line, "unexpected " + t.text + " before the first TRACK");
      if (!TrackItem(t)) return false;
    }
  }

  bool StartTrack(const Token& at) {
    Token mode = m_tok->Next();
    m_mode = nullptr;
    for (const DataMode& m : kModes)
      if (Is(mode, m.name)) m_mode = &m;
    if (!m_mode) return Fail(mode.line, "unknown track mode " + mode.text);
    // A sub-channel mode after the track mode is accepted and dropped.
    if (Is(m_tok->Peek(), "RW") || Is(m_tok->Peek(), "RW_RAW")) m_tok->Next();
    m_track = true;
    m_trackInfo = ImageTrack{};
    // Tracks are numbered by their position, from 1, whatever the file says.
    m_trackInfo.number = int(m_out.tracks.size()) + 1;
    m_trackInfo.line = at.line;
    if (!m_mode->audio) m_trackInfo.flags |= kFlagData;
    // A toc file has no sessions: the disc is its tracks one after the other, and whatever lies
    // between an audio track and a data track is written in the file (as the data track's pregap).
    m_trackBegin = m_disc.DiscBytes();
    // -1 means no START or PREGAP has been seen yet, which leaves index 1 at the track's begin.
    m_startBytes = -1;
    return true;
  }

  bool FinishTrack() {
    if (!m_track) return true;
    m_disc.PadToSector();
    // START may come before the data it points into; it must leave the track at least one sector.
    if (m_startBytes >= m_disc.DiscBytes() - m_trackBegin && m_startBytes > 0)
      return Fail(m_startLine, "START lies at or past the end of track " + std::to_string(m_trackInfo.number));
    // Offsets within a sector are dropped: the start is truncated to whole sectors.
    const int64_t start = m_startBytes < 0 ? 0 : m_startBytes / kSectorBytes;
    m_trackInfo.begin = m_trackBegin / kSectorBytes;
    m_trackInfo.start = m_trackInfo.begin + start;
    m_out.tracks.push_back(m_trackInfo);
    m_track = false;
    return true;
  }

  // A length or start: "MM:SS:FF", or a sample count (bytes in a data track).
  bool Amount(const Token& t, int64_t& bytes) {
    // Example: "1:00:00" is 4500 sectors, which in MODE1 is 4500 * 2048 = 9,216,000 bytes.
    int64_t v = 0;
    if (t.kind == Token::Word && t.text.find(':') != std::string::npos && ParseMsf(t.text, v)) {
      bytes = v * (m_mode->audio ? kSectorBytes : m_mode->bytes);
      return true;
    }
    // A plain count is allowed up to 2^40.
    if (t.kind == Token::Word && ParseCount(t.text, int64_t(1) << 40, v)) {
      bytes = m_mode->audio ? v * kFrameBytes : v;
      return true;
    }
    return Fail(t.line, "expected a time or a length, found " + (t.text.empty() ? "the end" : t.text));
  }
  bool OptionalAmount(int64_t& bytes) {
    const Token& p = m_tok->Peek();
    // Returns false without setting m_error when no number follows. Callers tell an absent amount
    // from a malformed one by checking m_error.
    if (p.kind != Token::Word || p.text.empty() || !std::isdigit(static_cast<unsigned char>(p.text[0]))) return false;
    return Amount(m_tok->Next(), bytes);
  }
  // Disc bytes of `fileBytes` bytes of a data file.
  int64_t DiscBytesOf(int64_t fileBytes) const {
    // Data lengths round up to whole sectors. For example, 5000 bytes in MODE1 gives (5000 + 2047)
    // / 2048 = 3 sectors, written as 3 * kSectorBytes disc bytes.
    return m_mode->audio ? fileBytes : (fileBytes + m_mode->bytes - 1) / m_mode->bytes * kSectorBytes;
  }

  bool TrackItem(const Token& t) {
    if (Is(t, "NO")) {
      Token what = m_tok->Next();
      if (Is(what, "COPY")) m_trackInfo.flags &= uint8_t(~kFlagCopyPermitted);
      else if (Is(what, "PRE_EMPHASIS")) m_trackInfo.flags &= uint8_t(~kFlagPreEmphasis);
      else return Fail(what.line, "unexpected NO " + what.text);
      return true;
    }
    if (Is(t, "COPY")) m_trackInfo.flags |= kFlagCopyPermitted;
    else if (Is(t, "PRE_EMPHASIS")) m_trackInfo.flags |= kFlagPreEmphasis;
    else if (Is(t, "FOUR_CHANNEL_AUDIO")) m_trackInfo.flags |= kFlagFourChannel;
    else if (Is(t, "TWO_CHANNEL_AUDIO")) m_trackInfo.flags &= uint8_t(~kFlagFourChannel);
    else if (Is(t, "ISRC")) {
      Token v = m_tok->Next();
      if (v.kind != Token::String) return Fail(v.line, "ISRC needs a quoted code");
      m_trackInfo.isrc = CleanSheetText(v.text);
    } else if (Is(t, "PREGAP")) {
      int64_t bytes = 0;
      if (!Amount(m_tok->Next(), bytes)) return false;
      m_disc.Silence(DiscBytesOf(bytes));
      // PREGAP places index 1 right after the silence it has just written.
      m_startBytes = m_disc.DiscBytes() - m_trackBegin;
    } else if (Is(t, "SILENCE") || Is(t, "ZERO")) {
      // Leading alphabetic words after ZERO are skipped; the first other token is read as the
      // length.
      if (Is(t, "ZERO"))
        while (m_tok->Peek().kind == Token::Word && !m_tok->Peek().text.empty() &&
               std::isalpha(static_cast<unsigned char>(m_tok->Peek().text[0])))
          m_tok->Next();  // data mode and sub-channel mode of the zeros
      int64_t bytes = 0;
      if (!Amount(m_tok->Next(), bytes)) return false;
      m_disc.Silence(DiscBytesOf(bytes));
    } else if (Is(t, "FILE") || Is(t, "AUDIOFILE") || Is(t, "DATAFILE")) {
      return FileItem(t);
    } else if (Is(t, "START")) {
      // A time counts disc sectors from the track's begin in every mode; without one, index 1 is
      // where the track's data has got to.
      int64_t bytes = 0;
      const Token& p = m_tok->Peek();
      int64_t sectors = 0;
      // A time is taken here, before OptionalAmount, because Amount would scale it by the data
      // mode's file bytes, while START counts disc sectors.
      if (p.kind == Token::Word && p.text.find(':') != std::string::npos && ParseMsf(p.text, sectors)) {
        m_tok->Next();
        m_startBytes = sectors * kSectorBytes;
      } else if (OptionalAmount(bytes)) {
        m_startBytes = DiscBytesOf(bytes);
      } else if (!m_error.empty()) {
        return false;
      } else {
        m_startBytes = m_disc.DiscBytes() - m_trackBegin;
      }
      m_startLine = t.line;
    } else if (Is(t, "END") || Is(t, "INDEX")) {
      int64_t ignored = 0;
      // The value after END or INDEX is parsed and dropped.
      if (!OptionalAmount(ignored) && !m_error.empty()) return false;
    } else if (Is(t, "FIFO")) {
      return Fail(t.line, "FIFO sources are not supported in disc images");
    } else {
      return Fail(t.line, "unexpected " + (t.kind == Token::String ? "\"" + t.text + "\"" : t.text));
    }
    return true;
  }

  bool FileItem(const Token& t) {
    // DATAFILE takes no start, only an optional length.
    const bool dataFile = Is(t, "DATAFILE");
    Token name = m_tok->Next();
    if (name.kind != Token::String) return Fail(name.line, t.text + " needs a quoted file name");
    bool swap = false;
    if (Is(m_tok->Peek(), "SWAP")) {
      m_tok->Next();
      swap = true;
    }
    int64_t offset = 0;
    // A lone "#" is left in place and then fails when it is read as the start.
    if (m_tok->Peek().kind == Token::Word && m_tok->Peek().text.size() > 1 && m_tok->Peek().text[0] == '#') {
      Token o = m_tok->Next();
      if (!ParseCount(std::string_view(o.text).substr(1), int64_t(1) << 40, offset)) return Fail(o.line, "bad offset " + o.text);
    }
    int64_t start = 0, length = -1;
    if (!dataFile) {
      if (!Amount(m_tok->Next(), start)) return false;
    }
    if (!OptionalAmount(length) && !m_error.empty()) return false;

    ImageSource source;
    std::string why;
    // Audio without SWAP is resolved as TocAudio, which may yield a Sound source. SWAP and data
    // tracks take the file as plain bytes.
    const auto kind = !m_mode->audio ? SourceResolver::Kind::Binary
                      : swap         ? SourceResolver::Kind::Binary
                                     : SourceResolver::Kind::TocAudio;
    if (!m_files.Resolve(name.text, kind, source, why)) return Fail(name.line, why);
    if (source.format == SourceFormat::Sound) offset = 0;  // the header is the sound file's own business
    const int64_t from = offset + start;
    // Without a length, the track takes the file from `from` to its end.
    if (length < 0) length = source.bytes - from;
    // Audio lengths are cut down to whole frames.
    if (m_mode->audio) length -= length % kFrameBytes;
    // The offset plus the start, and then the length, must both stay within the file.
    if (from > source.bytes || length < 0 || from + length > source.bytes)
      return Fail(name.line, "the range asked for lies past the end of " + source.path);
    // The source is stored for data tracks too, but only audio tracks refer to it by index. Data
    // tracks get silence of the same disc length.
    m_out.sources.push_back(source);
    if (m_mode->audio) m_disc.FromSource(int(m_out.sources.size()) - 1, from, length);
    else m_disc.Silence(DiscBytesOf(length));  // data sectors are not audio
    return true;
  }

  // CD_TEXT { LANGUAGE_MAP { ... } LANGUAGE n { KEY "text" | KEY { bytes } ... } }: the first
  // language's titles, performers and songwriters.
  bool CdText(ImageTrack* track) {
    Token open = m_tok->Next();
    if (open.kind != Token::Open) return Fail(open.line, "CD_TEXT needs a { block");
    bool firstLanguage = true;
    for (;;) {
      Token t = m_tok->Next();
      if (t.kind == Token::Close) return true;
      if (t.kind == Token::End) return Fail(t.line, "unfinished CD_TEXT block");
      if (Is(t, "LANGUAGE_MAP")) {
        if (!SkipBlock()) return false;
      } else if (Is(t, "LANGUAGE")) {
        // The language number is skipped unchecked; the order of the LANGUAGE blocks decides which
        // one counts.
        m_tok->Next();  // its number
        if (m_tok->Next().kind != Token::Open) return Fail(t.line, "LANGUAGE needs a { block");
        for (;;) {
          Token key = m_tok->Next();
          if (key.kind == Token::Close) break;
          if (key.kind == Token::End) return Fail(key.line, "unfinished LANGUAGE block");
          // A key followed by a { block, such as binary data, is skipped whole.
          if (m_tok->Peek().kind == Token::Open) {
            if (!SkipBlock()) return false;
            continue;
          }
          Token value = m_tok->Next();
          if (value.kind != Token::String) return Fail(value.line, key.text + " needs a quoted text");
          // Later languages are still parsed for syntax, but their values are not kept.
          if (!firstLanguage) continue;
          const std::string text = CleanSheetText(value.text);
          // Keys other than these three are accepted and ignored.
          if (Is(key, "TITLE")) (track ? track->title : m_out.title) = text;
          else if (Is(key, "PERFORMER")) (track ? track->performer : m_out.performer) = text;
          else if (Is(key, "SONGWRITER")) (track ? track->songwriter : m_out.songwriter) = text;
        }
        firstLanguage = false;
      } else {
        return Fail(t.line, "unexpected " + t.text + " in CD_TEXT");
      }
    }
  }

  // Consumes the opening brace itself, then tokens up to its matching close, counting nested
  // braces.
  bool SkipBlock() {
    Token open = m_tok->Next();
    if (open.kind != Token::Open) return Fail(open.line, "expected {");
    for (int depth = 1; depth > 0;) {
      Token t = m_tok->Next();
      if (t.kind == Token::End) return Fail(t.line, "unfinished { block");
      if (t.kind == Token::Open) ++depth;
      if (t.kind == Token::Close) --depth;
    }
    return true;
  }

  const std::string& m_sheet;
  SourceResolver& m_files;
  ImageLayout& m_out;
  std::string& m_error;
  LayoutBuilder m_disc;
  // Points at Read's local Tokens, so it is valid only while Read runs.
  Tokens* m_tok = nullptr;
  bool m_track = false;
  ImageTrack m_trackInfo;
  const DataMode* m_mode = nullptr;
  // m_trackBegin holds the disc bytes written when the current TRACK began. m_startBytes is index
  // 1's offset from there, or -1 for none.
  int64_t m_trackBegin = 0, m_startBytes = -1;
  int m_startLine = 0;
};

}  // namespace

bool ParseTocFile(std::string_view text, const std::string& sheetPath, SourceResolver& files, ImageLayout& out,
                  std::string& error) {
  // Clears the previous layout and error first, so a failed parse leaves no stale tracks behind.
  out = ImageLayout{};
  out.sheet = sheetPath;
  error.clear();
  // The text is copied into a std::string because Tokens keeps a reference to it; the copy lives
  // until Read returns.
  const std::string body(WithoutByteOrderMark(text));
  return TocReader(sheetPath, files, out, error).Read(body);
}

}  // namespace drelo
