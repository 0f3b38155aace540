/*
 * Holds the process-wide user interface behind a mutex. It starts as a
 * NonInteractiveUserInterface, which writes messages to stderr and answers questions from its
 * public fields. SetUserInterface swaps the interface and returns the old one; passing null
 * installs a fresh non-interactive one.
 */
#include "core/UserInterface.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace plym {
namespace {
std::mutex g_uiMutex;
std::shared_ptr<IUserInterface> g_ui = std::make_shared<NonInteractiveUserInterface>();
}  // namespace

std::string WithoutSeverityWord(const std::string& text) {
  // Texts of language files from other builds may still begin with their own "ERROR:".
  for (const char* word : {"error:", "warning:"}) {
    const size_t n = std::strlen(word);
    // Only the first matching word is removed, together with the blanks after it: "ERROR:  Disc
    // not found" becomes "Disc not found".
    if (text.size() >= n && strncasecmp(text.c_str(), word, n) == 0) {
      size_t start = n;
      while (start < text.size() && text[start] == ' ') ++start;
      return text.substr(start);
    }
  }
  return text;
}

void NonInteractiveUserInterface::ShowMessage(const std::string& text, MessageKind kind) {
  const char* tag = kind == MessageKind::Error ? "error: " : kind == MessageKind::Warning ? "warning: " : "";
  std::fprintf(stderr, "%s%s\n", tag, WithoutSeverityWord(text).c_str());
}
bool NonInteractiveUserInterface::AskYesNo(const std::string&) { return yesNoAnswer; }
OverwriteAnswer NonInteractiveUserInterface::AskOverwrite(const std::string&) { return overwriteAnswer; }
int NonInteractiveUserInterface::ChooseMatch(const std::string&, const std::vector<std::string>& c) {
  // Cancels when the list is empty or matchChoice is past its end. With the default matchChoice of
  // 0, the first entry of any non-empty list is chosen.
  return c.empty() ? -1 : (matchChoice < int(c.size()) ? matchChoice : -1);
}

IUserInterface& UI() {
  std::lock_guard lock(g_uiMutex);
  return *g_ui;
}

std::shared_ptr<IUserInterface> SetUserInterface(std::shared_ptr<IUserInterface> ui) {
  std::lock_guard lock(g_uiMutex);
  auto old = g_ui;
  g_ui = ui ? std::move(ui) : std::make_shared<NonInteractiveUserInterface>();
  return old;
}

}  // namespace plym
