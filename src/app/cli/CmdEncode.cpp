// plym-cli encode --encoder ID [--output DIR] [--overwrite] FILE...
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/cli/CliCommand.h"
#include "core/Paths.h"
#include "encoders/EncodeFile.h"

namespace {

void PrintUsage() {
  std::printf(
      "Usage: plym-cli encode --encoder ID [--output DIR] [--overwrite] FILE...\n"
      "Encodes each sound file (WAV, AIFF, AU, FLAC, ... as libsndfile reads them; mono or stereo)\n"
      "with the encoder ID of 'plym-cli encoders' and its stored settings, into DIR (default: the\n"
      "file's own folder). Prints the path of each file written. Existing outputs are kept unless\n"
      "--overwrite is given.\n");
}

// The folder and the name without extension of a path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return {dir, name};
}

int RunEncode(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    PrintUsage();
    return 0;
  }
  int encoderId = 0;
  bool haveEncoder = false, overwrite = false;
  std::string outputDir;
  std::vector<std::string> files;
  auto& a = ctx.args;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--encoder" && i + 1 < a.size()) {
      char* end = nullptr;
      encoderId = int(std::strtol(a[++i].c_str(), &end, 10));
      if (a[i].empty() || *end) return CliUsageError("encode: --encoder needs a number");
      haveEncoder = true;
    } else if (a[i] == "--output" && i + 1 < a.size()) {
      outputDir = a[++i];
    } else if (a[i] == "--overwrite") {
      overwrite = true;
    } else if (!a[i].empty() && a[i][0] == '-') {
      return CliUsageError("encode: unknown option " + a[i]);
    } else {
      files.push_back(a[i]);
    }
  }
  if (!haveEncoder || files.empty()) return CliUsageError("encode: needs --encoder ID and at least one file");
  if (!outputDir.empty() && !plym::CreateDirectories(outputDir)) {
    std::fprintf(stderr, "plym-cli: cannot create %s\n", outputDir.c_str());
    return 1;
  }

  const bool terminal = isatty(STDERR_FILENO);
  int failures = 0;
  for (const std::string& file : files) {
    std::unique_ptr<CEncoder> encoder = CreateEncoderObject(encoderId);
    if (!encoder) {
      std::fprintf(stderr, "plym-cli: encoder %d is not part of this build\n", encoderId);
      return 1;
    }
    if (!encoder->IsAvailable() || !encoder->GetChunkSupport()) {
      std::fprintf(stderr, "plym-cli: encoder %d (%s) is not available\n", encoderId,
                   encoder->GetEncoderName().c_str());
      return 1;
    }
    auto [dir, name] = SplitPath(file);
    if (!outputDir.empty()) dir = plym::WithTrailingSlash(outputDir);
    const std::string outputName = dir + name;
    // The WAV encoder settles its extension when it opens; the others know it now.
    const std::string expected = outputName + "." + encoder->GetExtension();
    if (expected == file || (!overwrite && plym::FileExists(expected))) {
      std::fprintf(stderr, "plym-cli: %s exists; not overwritten%s\n", expected.c_str(),
                   expected == file ? " (it is the input)" : " (use --overwrite)");
      ++failures;
      continue;
    }
    CEncoderTask task;
    task.m_strFile = file;
    task.m_strOutputDir = dir;
    auto progress = [&](int percent) {
      if (terminal) std::fprintf(stderr, "\r%s: %3d%%", file.c_str(), percent);
    };
    EncodeFileResult r = EncodeSoundFile(*encoder, file, outputName, &task, progress);
    if (terminal) std::fprintf(stderr, "\r\033[K");
    if (r.status != MIVU_OK) {
      std::fprintf(stderr, "plym-cli: %s: %s\n", file.c_str(), r.error.c_str());
      ++failures;
      continue;
    }
    std::printf("%s\n", r.outputFile.c_str());
  }
  return failures ? 1 : 0;
}

CliRegistration reg{"encode", "Encode sound files with one of the encoders", RunEncode};

}  // namespace
