// plym-cli encoders: every encoder with its name, what it writes and whether it is ready to use.
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "app/cli/CliEncoders.h"
#include "encoders/Encode.h"
#include "encoders/EncoderNames.h"

namespace {

int RunEncoders(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf(
        "Usage: plym-cli encoders\n"
        "Lists every encoder: its ID and name (either one selects it: 'rip --encoder flac',\n"
        "'encoder-settings flac'), what it is, the file extension, whether ID3 v1/v2 tags may be\n"
        "added, whether MPEG output can be wrapped as RIFF WAV, and whether it is ready: \"ready\",\n"
        "\"needs a program (set it: ...)\" for the encoders that run a command-line program, or\n"
        "\"not available: <reason>\".\n");
    return 0;
  }
  if (!ctx.args.empty()) return CliUsageError("encoders takes no arguments");
  // The header uses the same column widths as each row below, so the columns line up.
  std::printf("%3s  %-17s %-52s %-5s %-7s %-8s %s\n", "ID", "Name", "Encoder", "Ext", "ID3 1/2", "RIFF-WAV",
              "Status");
  auto yesNo = [](bool b) { return b ? "yes" : "no"; };
  // Each encoder is created only to read its name, extension, tag and RIFF support and its
  // readiness.
  for (int id : AllEncoderIds()) {
    std::unique_ptr<CEncoder> encoder = CreateEncoderObject(id);
    // A null encoder for a listed ID is shown with its short name and a note, and it has no other
    // columns.
    if (!encoder) {
      std::printf("%3d  %-17s %s\n", id, EncoderShortName(id).c_str(), "(not part of this build)");
      continue;
    }
    std::string name = EncoderShortName(id);
    // The name column shows the short name followed by every alias, comma separated, since any of
    // them selects the encoder.
    for (const std::string& alias : EncoderAliases(id)) name += "," + alias;
    char id3[16];
    // The longest text here, "yes/yes", takes 8 of the 16 bytes including the terminating NUL.
    std::snprintf(id3, sizeof id3, "%s/%s", yesNo(encoder->GetId3V1Support()), yesNo(encoder->GetId3V2Support()));
    bool ready = false;
    // EncoderReadiness gives the status text ("ready", "needs a program ...", or "not available:
    // ...").
    const std::string status = EncoderReadiness(*encoder, ready);
    std::printf("%3d  %-17s %-52s %-5s %-7s %-8s %s\n", id, name.c_str(), encoder->GetEncoderName().c_str(),
                encoder->GetExtension().c_str(), id3, yesNo(encoder->GetRiffWavSupport()), status.c_str());
  }
  return 0;
}

CliRegistration reg{"encoders", "List the encoders, their names and whether each is ready", RunEncoders};

}  // namespace
