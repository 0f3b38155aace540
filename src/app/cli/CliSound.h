// What the sound commands (play, record, play-file) share: Ctrl+C as a stop request, and the
// one-line display of time and levels on a terminal.
#pragma once
#include <array>
#include <string>

// Installs SIGINT/SIGTERM handlers for the object's life; Interrupted() turns true on a signal.
class CliStopOnInterrupt {
 public:
  CliStopOnInterrupt();
  ~CliStopOnInterrupt();
  CliStopOnInterrupt(const CliStopOnInterrupt&) = delete;
  CliStopOnInterrupt& operator=(const CliStopOnInterrupt&) = delete;
  static bool Interrupted();
};

// "mm:ss" of a number of seconds.
std::string CliClock(int seconds);
// A 20-column level bar of a peak value 0..32768.
std::string CliLevelBar(int peak);
// Rewrites the status line on stderr (nothing when stderr is not a terminal, or with -q).
void CliStatusLine(const std::string& text);
// Ends the status line so normal output follows on a clean line.
void CliEndStatusLine();
