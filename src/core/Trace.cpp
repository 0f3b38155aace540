/*
 * Writes diagnostic trace records to one file, switched on by per-module flags from the settings
 * file. LoadTraceFlags fills g_traceFlags, which the header's macros test. SetTraceFile names the
 * destination under a mutex. TraceWrite formats each record and appends it under the named lock,
 * opening and closing the file on every call. Each macro makes two calls: a prefix that begins
 * with #FILE_LINE#, then the message; TraceWrite turns the marker into a time stamp.
 */
#include "core/Trace.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "core/NamedLock.h"

int g_traceFlags[static_cast<int>(TraceModule::Count)] = {};

namespace {

const char* const kModuleNames[] = {
    "AsyncEncoder", "AudioFile", "AutoDetect", "CDDB", "CDDBDlg", "Mivu", "MivuView", "CDInfo",
    "CDPlay", "CDPlayDigital", "Config", "CopyDlg", "ID3Tag", "ISndStreamWav", "ISndStreamWinAmp",
    "ISndStreamWMA", "MP3ToWavDlg", "MPEGHeader", "MusicBrainz", "PlayWavStream", "RecordFiles",
    "RecordWavStream", "StatusReporter", "Encode", "EncoderApeDll", "EncoderBladeDll", "EncoderDos",
    "EncoderDosMpp", "EncoderDosVqf", "EncoderDosXing", "EncoderFaacDll", "EncoderFlacDll",
    "EncoderGogoDll", "EncoderLameDll", "EncoderMP2Dll", "EncoderNttVqfDll", "EncoderObjectFactory",
    "EncoderVorbisDll", "EncoderWAV", "EncoderWAVFixed", "EncoderWinCodec", "EncoderWinCodecMP3",
    "EncoderWMA8Dll"};
// kModuleNames must hold one name per enumerator, in the enum's order, because LoadTraceFlags
// reads keys by index. The assert catches a wrong count but not a wrong order.
static_assert(sizeof kModuleNames / sizeof *kModuleNames == static_cast<int>(TraceModule::Count));

std::mutex g_fileMutex;
std::string g_traceFile;

unsigned long TickCountMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Milliseconds of the monotonic clock. The value is printed next to the wall time for relative
  // timing between records.
  return static_cast<unsigned long>(ts.tv_sec) * 1000UL + static_cast<unsigned long>(ts.tv_nsec / 1000000);
}

}  // namespace

const char* TraceModuleName(TraceModule m) { return kModuleNames[static_cast<int>(m)]; }

void LoadTraceFlags(const std::string& iniFile) {
  CIniFile ini(iniFile);
  for (int i = 0; i < static_cast<int>(TraceModule::Count); ++i)
    g_traceFlags[i] = ini.GetValue("Debug", kModuleNames[i], 0);
}

bool AnyTraceFlagSet() {
  for (int flags : g_traceFlags)
    if (flags) return true;
  return false;
}

void SetTraceFile(const std::string& name) {
  std::lock_guard lock(g_fileMutex);
  g_traceFile = name.substr(0, 260);
}

void TraceWrite(const char* format, ...) {
  // Held for the whole call, including the formatting, the write and the close.
  plym::NamedLock lock("MIVULOG");
  char buf[8192];
  va_list ap;
  va_start(ap, format);
  // Messages longer than 8191 characters are cut, and the buffer is always terminated.
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);

  std::string file;
  {
    std::lock_guard guard(g_fileMutex);
    file = g_traceFile;
  }
  // An empty name turns writing off; the message has still been formatted, under the lock.
  if (file.empty()) return;
  // The terminal's own stream (plym-cli -v); any other file is appended to, never through a link
  // or into a FIFO (which is why /dev/stderr, a link, is not opened by name).
  const bool toStderr = file == "/dev/stderr";
  FILE* f = toStderr ? stderr : plym::OpenStreamForAppending(file, 0644);
  if (!f) return;
  static const char kMarker[] = "#FILE_LINE#";
  // A prefix record: its marker is replaced by local time and the tick count, and no newline is
  // added, so the message written by the next call finishes the same line.
  if (std::strncmp(buf, kMarker, sizeof kMarker - 1) == 0) {
    time_t now = time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    std::fprintf(f, "%02d:%02d:%02d (%lu): %s", lt.tm_hour, lt.tm_min, lt.tm_sec, TickCountMs(),
                 buf + sizeof kMarker - 1);
  } else {
    std::fprintf(f, "%s\n", buf);
  }
  // stderr is only flushed, because closing it would end the terminal's stream; any other file is
  // closed after each record.
  if (toStderr)
    std::fflush(f);
  else
    std::fclose(f);
}
