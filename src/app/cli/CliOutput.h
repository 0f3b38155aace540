// How plym-cli talks on a terminal: results on stdout, everything else on stderr; one progress
// line that fits the terminal and is rewritten in place (plain lines when stderr is not a
// terminal); messages and questions that never share a line with the progress display.
#pragma once
#include <cstddef>
#include <string>

enum class CliVerbosity { Quiet, Normal, Verbose };

// -q: errors and the summary only; -v: trace lines too (and plain progress lines).
void SetCliVerbosity(CliVerbosity verbosity);
CliVerbosity GetCliVerbosity();
inline bool CliQuiet() { return GetCliVerbosity() == CliVerbosity::Quiet; }

// "plym-cli: <text>" on stderr, always (the progress line is taken away first).
void CliError(const std::string& text);
// A line of information on stderr; nothing with -q.
void CliInfo(const std::string& text);

// Columns a text takes on the terminal (UTF-8; wide characters count two).
size_t DisplayWidth(const std::string& text);
// `text` cut to `width` columns: the middle of it gives way to "...", so the start and the end
// (a file's extension) stay.
std::string FitMiddle(const std::string& text, size_t width);
// `head` followed by `name`, within `width` columns: the name gives way first, then the head is cut.
std::string FitLine(const std::string& head, const std::string& name, size_t width);

// The progress display of one command. On a terminal (stderr) Show() rewrites one line that fits
// its width; otherwise Show() prints `line` as a plain line whenever `plainKey` changes (a new
// track, a new step), so logs stay short. Nothing at all with -q. One display at a time.
class CliProgress {
 public:
  CliProgress();
  ~CliProgress();
  CliProgress(const CliProgress&) = delete;
  CliProgress& operator=(const CliProgress&) = delete;

  bool OnTerminal() const { return m_terminal; }
  // Columns available for the line (the terminal's width less one, so the cursor never wraps).
  size_t Width() const;
  // `head` and then `name`; on a terminal the name is shortened first to fit.
  void Show(const std::string& head, const std::string& name, const std::string& plainKey);
  void Show(const std::string& line, const std::string& plainKey) { Show(line, std::string(), plainKey); }
  // A plain line of progress where there is no updating line (not a terminal); any thread.
  void Note(const std::string& line) const;
  // Takes the line away (before results or the summary).
  void Clear();

 private:
  bool m_terminal;
  bool m_quiet;
  std::string m_lastKey;
};

// While one lives, the progress line is taken away and not drawn: a question on the terminal (the
// overwrite question, a match choice) keeps its line to itself.
class CliPromptScope {
 public:
  CliPromptScope();
  ~CliPromptScope();
  CliPromptScope(const CliPromptScope&) = delete;
  CliPromptScope& operator=(const CliPromptScope&) = delete;
};
