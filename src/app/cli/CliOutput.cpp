/*
 * Sends all stderr text of plym-cli through one mutex, which also guards the single progress line.
 * g_lineShown records whether that line is drawn, so errors and info erase it first. Each
 * CliPromptScope raises g_prompts, and Show draws nothing on the terminal while any scope is open.
 * Text is shortened by display columns, computed from UTF-8 code points and wcwidth.
 */
#include "app/cli/CliOutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <vector>

#include "core/TextUtil.h"

namespace {

std::atomic<CliVerbosity> g_verbosity{CliVerbosity::Normal};
std::mutex g_lock;             // one writer of stderr's progress line at a time
bool g_lineShown = false;      // the progress line is on the terminal now
int g_prompts = 0;             // questions being asked: the line stays away
// A carriage return, then erase to the end of the line, leaves the cursor at column 0 of an empty
// line.
const char kEraseLine[] = "\r\033[K";

void EraseLineLocked() {
  // Must be called with g_lock held; does nothing when no line is drawn.
  if (!g_lineShown) return;
  std::fputs(kEraseLine, stderr);
  std::fflush(stderr);
  g_lineShown = false;
}

// Code points of a text with their columns.
struct Glyph {
  size_t begin, end;
  int width;
};

std::vector<Glyph> Glyphs(const std::string& text) {
  std::vector<Glyph> glyphs;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0xFFFD;
    const size_t length = plym::DecodeUtf8(text, i, cp);
    const size_t next = i + (length > 0 ? length : 1);  // a stray byte takes one column
    // ASCII control codes take no column and other ASCII takes one; beyond ASCII, wcwidth under
    // the current locale decides.
    int w = cp < 0x80 ? (cp < 0x20 || cp == 0x7f ? 0 : 1) : wcwidth(wchar_t(cp));
    if (w < 0) w = 1;  // unknown to the locale: one column is the common case
    glyphs.push_back({i, next, w});
    i = next;
  }
  return glyphs;
}

}  // namespace

void SetCliVerbosity(CliVerbosity verbosity) { g_verbosity = verbosity; }
CliVerbosity GetCliVerbosity() { return g_verbosity; }

void CliError(const std::string& text) {
  std::lock_guard lock(g_lock);
  EraseLineLocked();
  std::fprintf(stderr, "plym-cli: %s\n", text.c_str());
  std::fflush(stderr);
}

void CliInfo(const std::string& text) {
  if (CliQuiet()) return;
  std::lock_guard lock(g_lock);
  EraseLineLocked();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (const Glyph& g : Glyphs(text)) width += size_t(g.width);
  return width;
}

std::string FitMiddle(const std::string& text, size_t width) {
  if (DisplayWidth(text) <= width) return text;
  const std::vector<Glyph> glyphs = Glyphs(text);
  if (width < 5) {  // no room for "..." and something on both sides: the start only
    std::string out;
    size_t used = 0;
    for (const Glyph& g : glyphs) {
      if (used + size_t(g.width) > width) break;
      used += size_t(g.width);
      out.append(text, g.begin, g.end - g.begin);
    }
    return out;
  }
  const size_t room = width - 3;
  // Example for width 20: room is 17, the tail gets 17 - 6 = 11 columns and the head 6; any
  // columns the tail leaves unused go to the head.
  const size_t tailRoom = room - room * 2 / 5;  // the end (an extension, a track number) matters more
  size_t headRoom = room - tailRoom;
  size_t tailStart = text.size(), used = 0;
  for (size_t i = glyphs.size(); i-- > 0;) {
    if (used + size_t(glyphs[i].width) > tailRoom) break;
    used += size_t(glyphs[i].width);
    tailStart = glyphs[i].begin;
  }
  headRoom += tailRoom - used;
  std::string head;
  used = 0;
  for (const Glyph& g : glyphs) {
    // The head stops at the first byte of the tail, so the two parts never overlap.
    if (g.begin >= tailStart || used + size_t(g.width) > headRoom) break;
    used += size_t(g.width);
    head.append(text, g.begin, g.end - g.begin);
  }
  return head + "..." + text.substr(tailStart);
}

std::string FitLine(const std::string& head, const std::string& name, size_t width) {
  const size_t headWidth = DisplayWidth(head);
  if (name.empty()) return FitMiddle(head, width);
  const size_t kMinName = 12;
  // The name is shown only when at least 12 columns remain for it after the head and two spaces;
  // otherwise only the head is shown, cut to fit.
  if (headWidth + 2 + kMinName <= width) return head + "  " + FitMiddle(name, width - headWidth - 2);
  return FitMiddle(head, width);
}

CliProgress::CliProgress()
    : m_terminal(isatty(STDERR_FILENO) && GetCliVerbosity() == CliVerbosity::Normal),
      m_quiet(CliQuiet()) {}

CliProgress::~CliProgress() { Clear(); }

size_t CliProgress::Width() const {
  winsize ws{};
  size_t columns = 0;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0) columns = ws.ws_col;
  if (columns == 0)
    if (const char* env = std::getenv("COLUMNS")) columns = size_t(std::atoi(env));
  if (columns == 0) columns = 80;
  // e.g. 80 columns give 79, and 10 columns give 20.
  return columns > 21 ? columns - 1 : 20;
}

void CliProgress::Show(const std::string& head, const std::string& name, const std::string& plainKey) {
  if (m_quiet) return;
  if (!m_terminal) {
    // In plain mode a line is printed only when plainKey differs from the last one this display
    // printed.
    if (plainKey == m_lastKey) return;
    m_lastKey = plainKey;
    std::lock_guard lock(g_lock);
    std::fprintf(stderr, "%s%s%s\n", head.c_str(), name.empty() ? "" : "  ", name.c_str());
    std::fflush(stderr);
    return;
  }
  const std::string line = FitLine(head, name, Width());
  std::lock_guard lock(g_lock);
  // While a prompt is open nothing is drawn; the next Show after the prompt draws the line again.
  if (g_prompts > 0) return;
  std::fprintf(stderr, "%s%s", kEraseLine, line.c_str());
  std::fflush(stderr);
  g_lineShown = true;
}

void CliProgress::Note(const std::string& line) const {
  // Prints only in plain mode; on a terminal the updating line carries the progress.
  if (m_quiet || m_terminal) return;
  std::lock_guard lock(g_lock);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void CliProgress::Clear() {
  std::lock_guard lock(g_lock);
  EraseLineLocked();
}

CliPromptScope::CliPromptScope() {
  std::lock_guard lock(g_lock);
  ++g_prompts;
  // Erased at once, so the question starts on an empty line.
  EraseLineLocked();
}

CliPromptScope::~CliPromptScope() {
  std::lock_guard lock(g_lock);
  --g_prompts;
}
