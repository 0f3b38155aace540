#include "pipeline/CheckOverwrite.h"

#include "core/Config.h"
#include "core/Paths.h"
#include "core/UserInterface.h"

std::string ShortenForDisplay(const std::string& text, size_t limit, size_t tail) {
  if (text.size() <= limit) return text;
  size_t colon = text.find(':');
  size_t head = colon == std::string::npos ? 2 : std::min(text.size(), colon + 3);
  size_t from = text.size() - tail;
  // Whole characters only: never a piece of a multi-byte UTF-8 sequence at either cut.
  auto continuation = [&](size_t i) { return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  while (head > 0 && continuation(head)) --head;
  while (continuation(from)) ++from;
  return text.substr(0, head) + " ... " + text.substr(from);
}

int CheckOverwrite(const std::string& fileName, bool interactive, bool& overwriteAll, bool& skipAll) {
  if (Config().OverwriteExisting == 1 || overwriteAll || !plym::FileExists(fileName)) return 0;
  if (!interactive || skipAll) return 1;
  // The whole name: a window cuts it to fit, a terminal shows it all.
  std::string text = "The file\n" + fileName + "\nalready exists.  Replace the existing file?";
  switch (plym::UI().AskOverwrite(text)) {
    case plym::OverwriteAnswer::Yes:
      return 0;
    case plym::OverwriteAnswer::YesToAll:
      overwriteAll = true;
      return 0;
    case plym::OverwriteAnswer::NoToAll:
      skipAll = true;
      return 1;
    case plym::OverwriteAnswer::No:
    default:
      return 1;
  }
}
