// plym-cli play [--tracks 1,3-5] [--digital]: plays CD tracks, analog through the drive or digitally
// through the sound server.
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "app/cli/CliRip.h"
#include "app/cli/CliSound.h"
#include "core/Config.h"
#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "models/CDTransport.h"
#include "streams/CDPlay.h"

namespace {

void PrintUsage() {
  std::printf(
      "Usage: plym-cli [--drive N|IMAGE] play [--tracks 1,3-5] [--digital]\n"
      "Plays the disc's audio tracks (all of them unless --tracks) one after the other, showing the\n"
      "track and its time. A drive plays by itself unless CDPlayDigital is set or --digital is given;\n"
      "then the tracks are read like a rip and sent to the sound server (PulseAudio or PipeWire), which\n"
      "is also how disc images play. Ctrl+C stops.\n");
}

// Removes every trailing '\n' and '\r', e.g. "0:42\r\n" becomes "0:42", so the status line stays
// on one line.
std::string WithoutNewline(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

int RunPlay(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    PrintUsage();
    return 0;
  }
  std::vector<int> wanted;
  bool digital = false;
  auto& a = ctx.args;
  for (size_t i = 0; i < a.size(); ++i) {
    // --tracks without a value after it is not matched here and ends as an unknown argument.
    if (a[i] == "--tracks" && i + 1 < a.size()) {
      if (!ParseTrackList(a[++i], wanted)) return CliUsageError("play: --tracks needs a list like 1,3-5");
    } else if (a[i] == "--digital") {
      digital = true;
    } else {
      return CliUsageError("play: unknown argument " + a[i]);
    }
  }
  CDInfo disc;
  if (int rc = CliReadToc(ctx, disc)) return rc;

  CCDPlay player(DreloLib());
  CCDTransport transport(player, disc);
  std::vector<int> queue = transport.AudioTracks();
  if (!wanted.empty()) {
    std::vector<int> chosen;
    for (int t : wanted) {
      // Each listed track must be an audio track of this disc, otherwise the whole command is
      // refused; the list order is kept as the play order.
      if (!disc.IsAudioTrack(t)) return CliUsageError("play: the disc has no audio track " + std::to_string(t));
      chosen.push_back(t);
    }
    queue = chosen;
  }
  // Either the disc has no audio tracks or the list gave none to play; nothing is started.
  if (queue.empty()) {
    std::fprintf(stderr, "plym-cli: the disc has no audio tracks\n");
    return 1;
  }
  // For this run only: the settings file keeps its own choice.
  const int savedDigital = Config().CDPlayDigital;
  // Restored below on every path once it has been changed, whether playing succeeds, fails or is
  // interrupted.
  if (digital) Config().CDPlayDigital = 1;
  CliStopOnInterrupt interrupt;
  int rc = 0;
  if (!transport.Play(queue, 0)) {
    std::fprintf(stderr, "plym-cli: cannot play track %d: %s\n", transport.CurrentTrack(), transport.Error().c_str());
    rc = 1;
  } else {
    std::printf("Playing track %d (%s)\n", transport.CurrentTrack(), player.IsDigital() ? "digital" : "analog");
    std::fflush(stdout);
    // Polls every 250 ms; Ctrl+C stops the transport and leaves the loop without waiting for a
    // poll result.
    for (bool done = false; !done;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (CliStopOnInterrupt::Interrupted()) {
        transport.Stop();
        break;
      }
      switch (transport.Poll()) {
        // The transport moved on to the next track in the queue; the status line is ended so the
        // new track's line is not overwritten.
        case CCDTransport::PollResult::NextTrack:
          CliEndStatusLine();
          std::printf("Playing track %d\n", transport.CurrentTrack());
          std::fflush(stdout);
          break;
        // A playing error ends the loop with status 1.
        case CCDTransport::PollResult::Failed:
          CliEndStatusLine();
          std::fprintf(stderr, "plym-cli: cannot play track %d: %s\n", transport.CurrentTrack(),
                       transport.Error().c_str());
          rc = 1;
          done = true;
          break;
        // Both Finished and Idle end the loop with the status unchanged.
        case CCDTransport::PollResult::Finished:
        case CCDTransport::PollResult::Idle:
          done = true;
          break;
        case CCDTransport::PollResult::Playing:
          // StatusText may end in a newline, which would break the single status line; it is
          // stripped first.
          CliStatusLine(WithoutNewline(transport.StatusText()));
          break;
      }
    }
    CliEndStatusLine();
  }
  Config().CDPlayDigital = savedDigital;
  return rc;
}

CliRegistration reg{"play", "Play CD tracks (through the drive or the sound server)", RunPlay};

}  // namespace
