// A small input plug-in for the host's tests. It "plays" files whose content is a frame count
// (text): that many mono 22050 Hz frames whose sample i is (i * 7) & 0x7fff, written in blocks of
// PROBE_BLOCK bytes from its own thread. It claims (IsOurFile) names containing "claimed".
// Built as in_probe.so, in_probe_nooutput.so (does not use an output module) and
// in_probe_notinput.so (exports no input module).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "WinampPlugin.h"

#ifndef PROBE_BLOCK
#define PROBE_BLOCK 4096
#endif

namespace {

WinampInModule g_module;
std::thread* g_thread = nullptr;
std::atomic<bool> g_kill{false};
std::atomic<int> g_written{0};
long g_frames = 0;

void Nothing(WinampWindow) {}
void NoInit() {}
int InfoBox(const char*, WinampWindow) { return 0; }
int IsOurFile(const char* file) { return std::strstr(file, "claimed") ? 1 : 0; }

void Run() {
  std::vector<int16_t> block(PROBE_BLOCK / 2);
  long i = 0;
  while (!g_kill && i < g_frames) {
    size_t n = 0;
    for (; n < block.size() && i < g_frames; ++n, ++i) block[n] = int16_t((i * 7) & 0x7fff);
    if (g_module.outMod->Write(reinterpret_cast<char*>(block.data()), int(n * 2)) != 0) return;
    g_written = int(i * 1000 / 22050);
  }
  if (!g_kill) WinampPostMessage(g_module.hMainWindow, WINAMP_MSG_EOF, 0, 0);
}

void Stop() {
  g_kill = true;
  if (g_thread) {
    g_thread->join();
    delete g_thread;
    g_thread = nullptr;
  }
}

int Play(const char* file) {
  Stop();
  std::ifstream in(file);
  if (!(in >> g_frames) || g_frames < 0) return 1;
  g_kill = false;
  g_written = 0;
  if (g_module.outMod->Open(22050, 1, 16, -1, -1) < 0) return 1;
  g_module.SetInfo(128, 22, 0, 1);
  g_thread = new std::thread(Run);
  return 0;
}

void Pause() {}
void UnPause() {}
int IsPaused() { return 0; }
int GetLength() { return int(g_frames * 1000 / 22050); }
int GetOutputTime() { return g_written; }
void SetOutputTime(int) {}
void SetVolumeOrPan(int) {}

}  // namespace

#ifndef PROBE_NOT_INPUT
#define PROBE_ENTRY winampGetInModule2
#else
#define PROBE_ENTRY winampGetSomethingElse
#endif

extern "C" WINAMP_EXPORT WinampInModule* PROBE_ENTRY() {
  g_module.version = WINAMP_IN_VERSION;
  g_module.description = "Probe input plug-in";
  g_module.FileExtensions = "PRB;PROBE\0Probe files\0";
#ifdef PROBE_NO_OUTPUT
  g_module.UsesOutputPlug = 0;
#else
  g_module.UsesOutputPlug = 1;
#endif
  g_module.Config = Nothing;
  g_module.About = Nothing;
  g_module.Init = NoInit;
  g_module.Quit = Stop;
  g_module.InfoBox = InfoBox;
  g_module.IsOurFile = IsOurFile;
  g_module.Play = Play;
  g_module.Pause = Pause;
  g_module.UnPause = UnPause;
  g_module.IsPaused = IsPaused;
  g_module.Stop = Stop;
  g_module.GetLength = GetLength;
  g_module.GetOutputTime = GetOutputTime;
  g_module.SetOutputTime = SetOutputTime;
  g_module.SetVolume = SetVolumeOrPan;
  g_module.SetPan = SetVolumeOrPan;
  return &g_module;
}
