/*
 * Gives the sound commands a stop flag: while a CliStopOnInterrupt lives, SIGINT and SIGTERM only
 * set an atomic flag, and its destructor puts the previous handlers back. One function-static
 * CliProgress draws the status line, and only on a terminal.
 */
#include "app/cli/CliSound.h"

#include "app/cli/CliOutput.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> g_interrupted{false};
void OnSignal(int) { g_interrupted = true; }

using Handler = void (*)(int);
Handler g_previousInt = SIG_DFL, g_previousTerm = SIG_DFL;

CliProgress& StatusDisplay() {
  static CliProgress display;
  return display;
}

}  // namespace

CliStopOnInterrupt::CliStopOnInterrupt() {
  g_interrupted = false;
  g_previousInt = std::signal(SIGINT, OnSignal);
  g_previousTerm = std::signal(SIGTERM, OnSignal);
  // A full disk (or a file-size limit) must fail the write, not kill the program.
  std::signal(SIGXFSZ, SIG_IGN);
}

CliStopOnInterrupt::~CliStopOnInterrupt() {
  std::signal(SIGINT, g_previousInt);
  std::signal(SIGTERM, g_previousTerm);
}

bool CliStopOnInterrupt::Interrupted() { return g_interrupted; }

std::string CliClock(int seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

std::string CliLevelBar(int peak) {
  // Any positive peak fills at least one column, up to 20: a peak of 16384 gives 16384 * 20 /
  // 32768 + 1 = 11.
  const int filled = peak <= 0 ? 0 : std::min(20, peak * 20 / 32768 + 1);
  return std::string(size_t(filled), '#') + std::string(size_t(20 - filled), '.');
}

void CliStatusLine(const std::string& text) {
  if (StatusDisplay().OnTerminal()) StatusDisplay().Show(text, std::string());
}

void CliEndStatusLine() { StatusDisplay().Clear(); }
