// plym-cli record [--seconds N] [--device NAME|N] [--encoder NAME | --wav] [--rate HZ] [--mono]
//                 [--overwrite] --output FILE
// plym-cli record --list-devices
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/cli/CliCommand.h"
#include "app/cli/CliEncoders.h"
#include "app/cli/CliSound.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "encoders/Encode.h"
#include "pipeline/Recorder.h"
#include "streams/PulseConnection.h"

namespace {

void PrintUsage() {
  std::printf(
      "Usage: plym-cli record [--seconds N] [--device NAME|N] [--encoder NAME | --wav] [--rate HZ] [--mono]\n"
      "                       [--overwrite] --output FILE\n"
      "       plym-cli record --list-devices\n"
      "Records from an input of the sound server (PulseAudio or PipeWire) into FILE through the encoder\n"
      "(RecordEncoderType of the settings unless --encoder; --wav: 16-bit WAV). The encoder's extension\n"
      "replaces the one of FILE. Records N seconds, or until Ctrl+C. --device takes a device's name or\n"
      "number from --list-devices (default: the server's default input, or RecordingDevice). --rate is\n"
      "one of 8000, 11025, 16000, 22050, 24000, 32000, 44100 (default), 48000. An existing file is kept\n"
      "unless --overwrite. Prints the file written.\n");
}

// Reads a base-10 number and requires the whole text to be used: "12" passes, "12s" and "" fail.
// value is written even when the result is false.
bool ParseNumber(const std::string& text, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == 0;
}

// The number shown before each device is the one --device N takes; a device with an empty name is
// shown as "(default)".
int ListDevices() {
  std::vector<plym::SoundDevice> devices;
  std::string error;
  if (!plym::ListRecordingDevices(devices, error)) {
    std::fprintf(stderr, "plym-cli: %s\n", error.c_str());
    return 1;
  }
  for (size_t i = 0; i < devices.size(); ++i)
    std::printf("%2zu  %-40s %s\n", i, devices[i].name.empty() ? "(default)" : devices[i].name.c_str(),
                devices[i].description.c_str());
  return 0;
}

// Folder and name without extension of the output path.
void SplitOutput(const std::string& path, std::string& dir, std::string& base) {
  // "music/take.wav" gives dir "music/" and base "take"; "take" gives "./" and "take"; ".hidden"
  // keeps its dot, since a dot at position 0 is not taken as an extension.
  const size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
}

int RunRecord(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    PrintUsage();
    return 0;
  }
  RecordingRequest request;
  // The encoder and device from the settings are the defaults; the options below override them.
  request.encoderId = Config().RecordEncoderType;
  request.device = Config().RecordingDevice;
  std::string output;
  auto& a = ctx.args;
  for (size_t i = 0; i < a.size(); ++i) {
    // An option that needs a value only matches when a value follows; otherwise it falls through
    // to the unknown-argument error.
    const bool hasValue = i + 1 < a.size();
    long n = 0;
    if (a[i] == "--list-devices") {
      // --list-devices lists and returns at once, ignoring every other argument.
      return ListDevices();
    } else if (a[i] == "--seconds" && hasValue) {
      // Limits the time to 1 through 99999999 seconds, so the value always fits in an int.
      if (!ParseNumber(a[++i], n) || n <= 0 || n > 99999999) return CliUsageError("record: --seconds needs a positive number");
      request.limitSeconds = int(n);
    } else if (a[i] == "--device" && hasValue) {
      // A non-negative number selects a device by its --list-devices number; anything else, "-1"
      // included, is taken as a device name.
      if (ParseNumber(a[++i], n) && n >= 0) {
        request.device = int(n);
      } else {
        request.deviceName = a[i];
      }
    } else if (a[i] == "--encoder" && hasValue) {
      int id = 0, rc = 0;
      if (!CliParseEncoder("record: --encoder", a[++i], id, rc)) return rc;
      request.encoderId = id;
    } else if (a[i] == "--wav") {
      // --wav and --encoder set the same field, so the later one on the command line wins.
      request.encoderId = ENCODER_WAV_FIXED;
    } else if (a[i] == "--rate" && hasValue) {
      if (!ParseNumber(a[++i], n) || !IsRecordingRate(int(n))) return CliUsageError("record: unsupported --rate " + a[i]);
      request.sampleRate = int(n);
    } else if (a[i] == "--mono") {
      request.channels = 1;
    } else if (a[i] == "--overwrite") {
      request.overwrite = true;
    } else if (a[i] == "--output" && hasValue) {
      output = a[++i];
    } else {
      return CliUsageError("record: unknown argument " + a[i]);
    }
  }
  if (output.empty()) return CliUsageError("record: needs --output FILE");
  SplitOutput(output, request.outputDir, request.baseName);
  // An output ending in '/' leaves no base name and is refused.
  if (request.baseName.empty()) return CliUsageError("record: --output needs a file name");

  CliStopOnInterrupt interrupt;
  CRecorder recorder;
  if (!recorder.Start(request)) {
    std::fprintf(stderr, "plym-cli: %s\n", recorder.Message().c_str());
    return 1;
  }
  // Ctrl+C only asks the recorder to stop; the loop keeps redrawing until IsRecording turns false,
  // then Stop() is called.
  while (recorder.IsRecording()) {
    if (CliStopOnInterrupt::Interrupted()) recorder.RequestStop();
    const auto levels = recorder.Levels();
    // levels[0] and levels[1] are shown as the left and right channels, refreshed every 200 ms.
    CliStatusLine("Recording " + CliClock(recorder.Seconds()) + "  L " + CliLevelBar(levels[0]) + "  R " +
                  CliLevelBar(levels[1]));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  recorder.Stop();
  CliEndStatusLine();
  // A nonzero result is reported with the recorder's message and exits with 1.
  if (recorder.Result() != 0) {
    std::fprintf(stderr, "plym-cli: %s\n", recorder.Message().c_str());
    // A file that keeps part of the recording is still named, so scripts can find it.
    if (plym::FileExists(recorder.OutputFile())) std::printf("%s\n", recorder.OutputFile().c_str());
    return 1;
  }
  // On success only the path of the file written goes to stdout.
  std::printf("%s\n", recorder.OutputFile().c_str());
  return 0;
}

CliRegistration reg{"record", "Record from a sound input into a WAV or compressed file", RunRecord};

}  // namespace
