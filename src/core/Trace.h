// Diagnostic trace, switched on per source module in section "Debug" of the settings file.
//
// Use in a module:   PLYM_TRACE_ENTRY(TraceModule::CDInfo, "CDInfo::ReadToc()");
//                    PLYM_TRACE0(TraceModule::CDInfo, "Volume ID is calculated, value is 0x%x", id);
// With the module's flags at 0 a statement costs one bit test.
#pragma once
#include <cstdarg>
#include <string>

enum class TraceModule : int {
  AsyncEncoder, AudioFile, AutoDetect, CDDB, CDDBDlg, Mivu, MivuView, CDInfo, CDPlay, CDPlayDigital,
  Config, CopyDlg, ID3Tag, ISndStreamWav, ISndStreamWinAmp, ISndStreamWMA, MP3ToWavDlg, MPEGHeader,
  MusicBrainz, PlayWavStream, RecordFiles, RecordWavStream, StatusReporter, Encode, EncoderApeDll,
  EncoderBladeDll, EncoderDos, EncoderDosMpp, EncoderDosVqf, EncoderDosXing, EncoderFaacDll,
  EncoderFlacDll, EncoderGogoDll, EncoderLameDll, EncoderMP2Dll, EncoderNttVqfDll,
  EncoderObjectFactory, EncoderVorbisDll, EncoderWAV, EncoderWAVFixed, EncoderWinCodec,
  EncoderWinCodecMP3, EncoderWMA8Dll,
  Count
};

enum TraceBits : int { kTraceEntry = 1, kTraceExit = 2, kTrace0 = 4, kTrace2 = 16, kTrace3 = 32 };

// Module names as stored in section "Debug".
const char* TraceModuleName(TraceModule m);

// Flags of every module; read by LoadTraceFlags (from the settings file, before start-up).
extern int g_traceFlags[static_cast<int>(TraceModule::Count)];
// Reads the flags from section "Debug" of the given settings file. Missing keys give 0.
void LoadTraceFlags(const std::string& iniFile);
// True when some module's flags are non-zero.
bool AnyTraceFlagSet();

// Formats into an 8192-byte buffer and appends to the trace file under the "MIVULOG" lock.
void TraceWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets the trace file (at most 260 characters); an empty name turns writing off.
void SetTraceFile(const std::string& name);

#define PLYM_TRACE_IMPL(mod, bit, tag, ...)                                                    \
  do {                                                                                         \
    if (g_traceFlags[static_cast<int>(mod)] & (bit)) {                                         \
      TraceWrite("%s\t%s(%d):" tag "\t", "#FILE_LINE#", __FILE__, __LINE__);                  \
      TraceWrite(__VA_ARGS__);                                                                 \
    }                                                                                          \
  } while (0)

#define PLYM_TRACE_ENTRY(mod, ...) PLYM_TRACE_IMPL(mod, kTraceEntry, "ENTRY  :", __VA_ARGS__)
#define PLYM_TRACE_EXIT(mod, ...) PLYM_TRACE_IMPL(mod, kTraceExit, "EXIT   :", __VA_ARGS__)
#define PLYM_TRACE0(mod, ...) PLYM_TRACE_IMPL(mod, kTrace0, "TRACE0 :", __VA_ARGS__)
#define PLYM_TRACE2(mod, ...) PLYM_TRACE_IMPL(mod, kTrace2, "TRACE2 :", __VA_ARGS__)
#define PLYM_TRACE3(mod, ...) PLYM_TRACE_IMPL(mod, kTrace3, "TRACE3 :", __VA_ARGS__)
