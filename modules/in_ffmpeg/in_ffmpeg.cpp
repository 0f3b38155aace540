// in_ffmpeg.so: an input plug-in that decodes every audio file FFmpeg reads (MP3, MP2, Ogg Vorbis,
// Opus, FLAC, AAC/M4A, APE, WavPack, Musepack, ...) to 16-bit PCM at the file's own rate and
// channel count, on a thread of its own, into the host's output module.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FfmpegDecoder.h"
#include "WinampPlugin.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// The host's output buffers hold 8200 bytes; blocks of whole frames below that never split.
constexpr size_t kMaxWriteBytes = 8192;

const char kExtensions[] =
    "MP3;MP2;MP1;OGG;OGA;OPUS;FLAC;FLA;M4A;M4B;MP4;AAC;ADTS;APE;WV;MPC;MP+;MPP;SPX;TTA;AC3;EAC3;DTS;MKA;WEBM;"
    "CAF;AIF;AIFF;AIFC;AU;SND;W64;VOC;TAK;RA;AMR;AWB\0Audio files decoded by FFmpeg\0";

WinampInModule g_module;
std::string g_description;

struct Playback {
  std::mutex lock;
  std::condition_variable resume;
  std::thread thread;
  ffdecode::FfmpegDecoder decoder;
  std::atomic<bool> kill{false};
  bool paused = false;
  std::atomic<int> lengthMs{0};
  std::atomic<int64_t> positionMs{0};
  std::atomic<bool> active{false};
};
// Never destroyed: a process may exit while a file plays, and its thread must not be destroyed
// under it.
Playback& g_play = *new Playback;

bool HasListedExtension(const char* file) {
  const char* dot = std::strrchr(file, '.');
  if (!dot || !dot[1] || std::strchr(dot, '/')) return false;
  std::string ext = dot + 1;
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::string list = std::string(";") + kExtensions + ";";
  return list.find(";" + ext + ";") != std::string::npos;
}

void DecodeLoop() {
  WinampOutModule* out = g_module.outMod;
  const size_t frameBytes = size_t(g_play.decoder.Channels()) * 2;
  const size_t block = kMaxWriteBytes / frameBytes * frameBytes;
  std::vector<uint8_t> pcm;
  while (!g_play.kill) {
    {
      std::unique_lock lock(g_play.lock);
      g_play.resume.wait(lock, [] { return !g_play.paused || g_play.kill; });
    }
    if (g_play.kill) break;
    ffdecode::FfmpegDecoder::Result r = g_play.decoder.Next(pcm);
    if (r != ffdecode::FfmpegDecoder::Result::Data) break;
    bool stopped = false;
    for (size_t at = 0; at < pcm.size() && !stopped; at += block) {
      size_t n = std::min(block, pcm.size() - at);
      // The host's output blocks while its buffers are full, and answers 1 when the stream ends.
      stopped = out->Write(reinterpret_cast<char*>(pcm.data() + at), int(n)) != 0;
    }
    g_play.positionMs = g_play.decoder.PositionMs();
    if (stopped) break;
  }
  // Ended, failed or stopped: the host learns it through the end-of-file message (it delivers
  // what its buffers still hold first).
  if (!g_play.kill) WinampPostMessage(g_module.hMainWindow, WINAMP_MSG_EOF, 0, 0);
}

void StopPlayback() {
  if (!g_play.active) return;
  {
    std::lock_guard lock(g_play.lock);
    g_play.kill = true;
    g_play.paused = false;
  }
  g_play.resume.notify_all();
  if (g_play.thread.joinable()) g_play.thread.join();
  g_play.decoder.Close();
  if (g_module.outMod) g_module.outMod->Close();
  if (g_module.SAVSADeInit) g_module.SAVSADeInit();
  g_play.active = false;
}

void Config(WinampWindow) {}
void About(WinampWindow) {}
void Init() {}
void Quit() { StopPlayback(); }

void GetFileInfo(const char* file, char* title, int* lengthMs) {
  if (!file || !*file) return;
  ffdecode::FfmpegDecoder d;
  bool ok = d.Open(file);
  if (lengthMs) *lengthMs = ok ? int(d.DurationMs()) : -1;
  if (title) {
    std::string name = file;
    if (ok) {
      auto t = d.Tags().find("title");
      if (t != d.Tags().end()) name = t->second;
    }
    std::snprintf(title, 512, "%s", name.c_str());
  }
}

int InfoBox(const char*, WinampWindow) { return 0; }

int IsOurFile(const char* file) {
  if (!file || HasListedExtension(file)) return 0;  // the host matches listed extensions itself
  return ffdecode::HasAudioStream(file) ? 1 : 0;
}

int Play(const char* file) {
  StopPlayback();
  if (!file || !g_module.outMod) return -1;
  if (!g_play.decoder.Open(file)) return -1;
  int rate = g_play.decoder.SampleRate(), channels = g_play.decoder.Channels();
  g_play.kill = false;
  g_play.paused = false;
  g_play.positionMs = 0;
  g_play.lengthMs = int(g_play.decoder.DurationMs());
  int latency = g_module.outMod->Open(rate, channels, 16, -1, -1);
  if (latency < 0) {
    g_play.decoder.Close();
    return 1;
  }
  if (g_module.SetInfo) g_module.SetInfo(g_play.decoder.BitRate() / 1000, rate / 1000, channels > 1 ? 1 : 0, 1);
  if (g_module.SAVSAInit) g_module.SAVSAInit(latency, rate);
  if (g_module.VSASetInfo) g_module.VSASetInfo(channels, rate);
  g_play.active = true;
  g_play.thread = std::thread(DecodeLoop);
  return 0;
}

void Pause() {
  std::lock_guard lock(g_play.lock);
  g_play.paused = true;
  if (g_module.outMod) g_module.outMod->Pause(1);
}

void UnPause() {
  {
    std::lock_guard lock(g_play.lock);
    g_play.paused = false;
    if (g_module.outMod) g_module.outMod->Pause(0);
  }
  g_play.resume.notify_all();
}

int IsPaused() {
  std::lock_guard lock(g_play.lock);
  return g_play.paused ? 1 : 0;
}

void Stop() { StopPlayback(); }
int GetLength() { return g_play.lengthMs; }
int GetOutputTime() { return int(g_play.positionMs); }

// Seeking restarts decoding at the new position.
void SetOutputTime(int timeMs) {
  if (!g_play.active) return;
  {
    std::lock_guard lock(g_play.lock);
    g_play.kill = true;
    g_play.paused = false;
  }
  g_play.resume.notify_all();
  if (g_play.thread.joinable()) g_play.thread.join();
  if (g_module.outMod) g_module.outMod->Flush(timeMs);
  g_play.decoder.SeekMs(timeMs);
  g_play.positionMs = timeMs;
  g_play.kill = false;
  g_play.thread = std::thread(DecodeLoop);
}

void SetVolume(int) {}
void SetPan(int) {}

}  // namespace

extern "C" WINAMP_EXPORT WinampInModule* winampGetInModule2() {
  if (g_module.version == 0) {
    g_description = std::string("FFmpeg audio decoder (libavcodec ") + LIBAVCODEC_IDENT + ")";
    g_module.version = WINAMP_IN_VERSION;
    g_module.description = g_description.c_str();
    g_module.FileExtensions = kExtensions;
    g_module.is_seekable = 1;
    g_module.UsesOutputPlug = 1;
    g_module.Config = Config;
    g_module.About = About;
    g_module.Init = Init;
    g_module.Quit = Quit;
    g_module.GetFileInfo = GetFileInfo;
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
    g_module.SetVolume = SetVolume;
    g_module.SetPan = SetPan;
  }
  return &g_module;
}
