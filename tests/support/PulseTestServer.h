// A private sound server for the tests: a PulseAudio daemon of its own, in its own runtime folder,
// with one null sink (44100 Hz, stereo, 16-bit) as the default output and that sink's monitor as
// the default input. While the object lives, PULSE_SERVER points this process (and the programs it
// starts) at it. Several test processes may each run one at the same time.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace plym::test {

class PulseTestServer {
 public:
  PulseTestServer();
  ~PulseTestServer();
  PulseTestServer(const PulseTestServer&) = delete;
  PulseTestServer& operator=(const PulseTestServer&) = delete;

  // False (and why in Problem()) when the daemon is missing or did not start; tests skip then.
  bool Running() const { return m_pid > 0; }
  const std::string& Problem() const { return m_problem; }
  // "unix:<socket>", the value of PULSE_SERVER.
  const std::string& Address() const { return m_address; }
  static constexpr const char* kSinkName = "plym_test";
  static constexpr const char* kMonitorName = "plym_test.monitor";

 private:
  ScopedTempDir m_dir;
  pid_t m_pid = -1;
  std::string m_address, m_problem, m_previousServer;
  bool m_hadPreviousServer = false;
};

// Points this process (and the programs it starts) at a sound server that does not exist.
class ScopedNoSoundServer {
 public:
  ScopedNoSoundServer();
  ~ScopedNoSoundServer();
  ScopedNoSoundServer(const ScopedNoSoundServer&) = delete;
  ScopedNoSoundServer& operator=(const ScopedNoSoundServer&) = delete;

 private:
  ScopedTempDir m_dir;
  std::string m_previous;
  bool m_hadPrevious = false;
};

// A program running in the background (argument vector, no shell), its standard output going to
// a file. Stop() ends it with SIGINT and waits; the destructor stops it too.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::vector<std::string>& argv, const std::string& stdoutFile);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;
  bool Started() const { return m_pid > 0; }
  // The exit status (128 + signal when killed).
  int Stop();
  // Waits for the program to end by itself; its exit status, or -1 when it had to be stopped.
  int Wait(int timeoutMs);

 private:
  pid_t m_pid = -1;
  int m_status = -1;
};

// parec recording the test sink's monitor into a raw file. Started() only once the first bytes
// have arrived: parec connects a moment after it starts, and sound played before that is lost.
class SinkMonitor {
 public:
  explicit SinkMonitor(const std::string& rawFile);
  bool Started() const { return m_live; }
  int Stop() { return m_program.Stop(); }

 private:
  BackgroundProgram m_program;
  bool m_live = false;
};

// Raw 16-bit stereo PCM (host byte order) and helpers to compare recordings.
using Pcm = std::vector<int16_t>;
Pcm ReadRawPcm(const std::string& path);
// The frame index where `needle` (a run of frames) starts inside `haystack`, or -1.
long FindFrames(const Pcm& haystack, const Pcm& needle);
// A stereo sine of `frames` frames at `hz` (44100 Hz) with the given amplitude.
Pcm SineWave(int frames, double hz, int amplitude, int rate = 44100);
// The frequency of a pure tone in the left channel of a stretch, from its zero crossings.
double ToneFrequency(const Pcm& stereo, int rate, size_t firstFrame, size_t frames);
// Writes a 16-bit PCM WAV file.
void WriteWav(const std::string& path, const Pcm& samples, int rate, int channels);

}  // namespace plym::test
