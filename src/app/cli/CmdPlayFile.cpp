// plym-cli play-file FILE...: plays sound files one after the other through the sound server.
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/cli/CliCommand.h"
#include "app/cli/CliSound.h"
#include "models/PlayerModel.h"
#include "streams/FilePlayer.h"

namespace {

void PrintUsage() {
  std::printf(
      "Usage: plym-cli play-file FILE...\n"
      "Plays the files one after the other through the sound server (PulseAudio or PipeWire): WAV and\n"
      "every format the readers decode. A file that cannot be read is reported and skipped. Ctrl+C\n"
      "stops. Exit status 0 when every file played.\n");
}

int RunPlayFile(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    PrintUsage();
    return 0;
  }
  std::vector<std::string> files;
  for (const std::string& a : ctx.args) {
    // An argument of more than one character that starts with '-' is refused; a lone "-" is taken
    // as a file name.
    if (a.size() > 1 && a[0] == '-') return CliUsageError("play-file: unknown option " + a);
    files.push_back(a);
  }
  if (files.empty()) return CliUsageError("play-file: needs at least one file");

  CFilePlayer player;
  CPlayerModel model(player);
  // The model gets the files in the same order as the vector, so index next in PlayIndex matches
  // files[next].
  model.Add(files);
  CliStopOnInterrupt interrupt;
  int failures = 0;
  size_t next = 0;
  // Starts the next file that plays; reports each one that does not.
  auto startNext = [&] {
    while (next < files.size()) {
      CliEndStatusLine();
      if (model.PlayIndex(next++)) {
        std::printf("Playing %s\n", files[next - 1].c_str());
        std::fflush(stdout);
        return true;
      }
      std::fprintf(stderr, "plym-cli: %s\n", model.Error().c_str());
      ++failures;
      if (player.OutputUnavailable()) return false;  // no other file could play either
    }
    return false;
  };
  bool playing = startNext();
  while (playing) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (CliStopOnInterrupt::Interrupted()) {
      model.Stop();
      break;
    }
    // While a file plays, only the time is refreshed; the next file starts after the player stops.
    if (player.IsPlaying()) {
      CliStatusLine(model.TimeText());
      continue;
    }
    // A file that stopped with a failure counts as one, and its name and error are reported before
    // the next one starts.
    if (player.Failed()) {
      CliEndStatusLine();
      std::fprintf(stderr, "plym-cli: %s: %s\n", player.File().c_str(), player.Error().c_str());
      ++failures;
    }
    playing = startNext();
  }
  CliEndStatusLine();
  // Any failure, whether starting or during playing, gives exit status 1.
  return failures ? 1 : 0;
}

CliRegistration reg{"play-file", "Play sound files through the sound server", RunPlayFile};

}  // namespace
