// plym-cli riff-wav add|strip [--delete-source] FILE...
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "pipeline/RiffWav.h"

namespace {

// Everything goes to stdout, so the help can be piped or redirected like any other result.
void PrintUsage() {
  std::printf(
      "Usage: plym-cli riff-wav add [--delete-source] FILE.mp3|FILE.mp2...\n"
      "       plym-cli riff-wav strip [--delete-source] FILE.wav...\n"
      "add wraps each MPEG audio file (layer 2 or 3) into a RIFF-WAV file of the same name with the\n"
      "extension .wav, for players that take MPEG audio only that way; strip writes the MPEG data\n"
      "of such a file back into a file with the extension .mp3. The MPEG bytes stay unchanged.\n"
      "--delete-source deletes each file after its conversion succeeded. Prints each file written.\n");
}

// The first argument picks the direction for every file. The other arguments mix the option and
// file names in any order. Each file is converted on its own, so one failure does not stop the
// rest.
int RunRiffWav(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    PrintUsage();
    return 0;
  }
  auto& a = ctx.args;
  // Anything other than exactly "add" or "strip" in first place is a usage error, and so is an
  // empty argument list.
  if (a.empty() || (a[0] != "add" && a[0] != "strip")) return CliUsageError("riff-wav: needs add or strip (see --help)");
  const bool add = a[0] == "add";
  bool deleteSource = false;
  std::vector<std::string> files;
  for (size_t i = 1; i < a.size(); ++i) {
    // A lone "--delete-source" may appear anywhere after the direction. Any other argument
    // starting with '-' is rejected, while an empty argument is kept as a file name.
    if (a[i] == "--delete-source") deleteSource = true;
    else if (!a[i].empty() && a[i][0] == '-') return CliUsageError("riff-wav: unknown option " + a[i]);
    else files.push_back(a[i]);
  }
  if (files.empty()) return CliUsageError("riff-wav: needs at least one file");
  int done = 0;
  for (const std::string& file : files) {
    std::string written;
    // A return of 0 means success, and then written holds the path of the new file; that path is
    // the only thing printed on stdout.
    if (RiffWavCommandFile(add, file, deleteSource, &written) == 0) {
      std::printf("%s\n", written.c_str());
      ++done;
    } else {
      std::fprintf(stderr, "plym-cli: %s: not converted\n", file.c_str());
    }
  }
  // The tally goes to stderr so that stdout lists nothing but the files written.
  std::fprintf(stderr, "%d of %zu file(s) %s\n", done, files.size(), add ? "wrapped" : "unwrapped");
  // Exit 0 only when every file was converted: 2 of 3 done gives 1.
  return done == int(files.size()) ? 0 : 1;
}

CliRegistration reg{"riff-wav", "Wrap MPEG files in RIFF-WAV, or strip that wrapping", RunRiffWav};

}  // namespace
