// plym-cli encoders: the encoder registry as the settings pages see it.
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "encoders/Encode.h"

namespace {

int RunEncoders(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf(
        "Usage: plym-cli encoders\n"
        "Lists every encoder ID with its name, file extension, whether it is available, whether it takes\n"
        "samples directly (chunk input), whether ID3 v1/v2 tags may be added and whether MPEG output can\n"
        "be wrapped as RIFF WAV. Use an ID with 'plym-cli encode --encoder ID' or as EncoderType.\n");
    return 0;
  }
  if (!ctx.args.empty()) return CliUsageError("encoders takes no arguments");
  std::printf("%3s  %-52s %-5s %-9s %-5s %-7s %s\n", "ID", "Name", "Ext", "Available", "Chunk", "ID3 1/2",
              "RIFF-WAV");
  auto yesNo = [](bool b) { return b ? "yes" : "no"; };
  for (int id = kFirstEncoderId; id <= kLastEncoderId; ++id) {
    std::unique_ptr<CEncoder> encoder = CreateEncoderObject(id);
    if (!encoder) {
      std::printf("%3d  %s\n", id, "(not part of this build yet)");
      continue;
    }
    char id3[16];
    std::snprintf(id3, sizeof id3, "%s/%s", yesNo(encoder->GetId3V1Support()), yesNo(encoder->GetId3V2Support()));
    std::printf("%3d  %-52s %-5s %-9s %-5s %-7s %s\n", id, encoder->GetEncoderName().c_str(),
                encoder->GetExtension().c_str(), yesNo(encoder->IsAvailable()), yesNo(encoder->GetChunkSupport()),
                id3, yesNo(encoder->GetRiffWavSupport()));
  }
  return 0;
}

CliRegistration reg{"encoders", "List the encoders and what they support", RunEncoders};

}  // namespace
