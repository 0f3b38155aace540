// plym-cli encode --encoder NAME [--output DIR] [--overwrite] FILE...
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/cli/CliCommand.h"
#include "app/cli/CliEncoders.h"
#include "app/cli/CliOutput.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "pipeline/EncodeSession.h"
#include "streams/ISndStreamWAV.h"

namespace {

void PrintUsage() {
  std::printf(
      "Usage: plym-cli encode --encoder NAME [--output DIR] [--overwrite] FILE...\n"
      "Encodes each sound file (WAV, AIFF, AU, FLAC, ... as libsndfile reads them; mono or stereo)\n"
      "with the encoder (name or ID) of 'plym-cli encoders' and its stored settings, into DIR (default: the\n"
      "file's own folder). Prints the path of each file written. Existing outputs are kept unless\n"
      "--overwrite is given.\n");
}

// True only when libsndfile opens the file and its format is exactly WAV with 16-bit PCM. A 24-bit
// WAV or a WAVEX file gives false.
bool IsPcm16Wav(const std::string& file) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  if (f) sf_close(f);
  return f && info.format == (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

// Writes any sound file libsndfile reads as 16-bit PCM WAV. False with the reason.
bool CopyToPcm16Wav(const std::string& from, const std::string& to, std::string* error) {
  SF_INFO info{};
  SNDFILE* in = sf_open(from.c_str(), SFM_READ, &info);
  if (!in) {
    *error = std::string("cannot read it: ") + sf_strerror(nullptr);
    return false;
  }
  SF_INFO outInfo{};
  outInfo.samplerate = info.samplerate;
  outInfo.channels = info.channels;
  outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(to.c_str(), SFM_WRITE, &outInfo);
  bool ok = out != nullptr;
  // The buffer holds 4096 frames of at least one channel. sf_readf_short converts each input
  // sample to 16 bits. The loop ends at end of input or at the first short write.
  std::vector<short> buffer(size_t(std::max(info.channels, 1)) * 4096);
  for (sf_count_t n; ok && (n = sf_readf_short(in, buffer.data(), 4096)) > 0;)
    ok = sf_writef_short(out, buffer.data(), n) == n;
  if (!ok) *error = "cannot write " + to + ": " + sf_strerror(out);
  if (out) sf_close(out);
  sf_close(in);
  return ok;
}

// Encodes one file; prints the output's path, or the reason on stderr. True on success.
bool EncodeOne(int encoderId, const std::string& file, const std::string& outputDir, bool overwrite,
               CliProgress& display) {
  // Session::Init fills in the output path, which is read from task.m_strOutFile afterwards. It is
  // checked against the input and existing files before anything is encoded.
  std::shared_ptr<CEncoder> encoder = CreateEncoderObject(encoderId);
  CEncoderTask task;
  task.m_strFile = file;
  // Uses the given folder with a trailing slash, otherwise the input's own folder. A bare file
  // name has an empty folder and so becomes "./".
  task.m_strOutputDir = outputDir.empty() ? plym::SplitPath(file).dir : plym::WithTrailingSlash(outputDir);
  if (task.m_strOutputDir.empty()) task.m_strOutputDir = "./";
  CEncodeSession session(encoder, task);
  auto fail = [&](const std::string& why) {
    CliError(file + ": " + why);
    return false;
  };
  if (session.Init() != MIVU_OK) return fail(session.Error());
  const std::string& output = task.m_strOutFile;
  // Refused even with --overwrite, since writing would destroy the input.
  if (plym::SameFile(output, file)) return fail(output + " exists; not overwritten (it is the input)");
  if (!overwrite && plym::FileExists(output)) return fail(output + " exists; not overwritten (use --overwrite)");

  // Encoders without chunk support get a whole WAV file. The others are fed frames from the stream
  // below.
  if (!encoder->GetChunkSupport()) {
    // An external encoder in file mode reads a 16-bit WAV file: the input itself when it is one.
    CJobTempDir temp;
    // A temporary folder is made only when the input is not already 16-bit PCM WAV.
    std::string wav = file, error;
    if (!IsPcm16Wav(file)) {
      if (!temp.Create(Config().GetTempDir(), &error)) return fail(error);
      wav = temp.Path() + "input.wav";
      if (!CopyToPcm16Wav(file, wav, &error)) return fail(error);
    }
    // Commit(overwrite) runs only after a successful encode.
    if (session.EncodeWavFile(wav, nullptr, nullptr) != MIVU_OK || !session.Commit(overwrite))
      return fail(session.Error());
    std::printf("%s\n", output.c_str());
    return true;
  }

  ISndStreamWAV reader;  // libsndfile: WAV, AIFF, AU, FLAC, Ogg, ...
  if (!reader.OpenStream(file)) return fail(std::string("cannot read it: ") + sf_strerror(nullptr));
  if (session.Open(reader.m_nSampleRate, reader.m_nChannels) != MIVU_OK) return fail(session.Error());
  int shown = -1;
  // Redraws only on a terminal and only when the percentage changes.
  auto progress = [&](int percent) {
    if (!display.OnTerminal() || percent == shown) return;
    shown = percent;
    display.Show(std::to_string(percent) + "%", plym::SplitPath(file).Name(), std::string());
  };
  int status = EncodeFromStream(reader, session, progress);
  display.Clear();
  // Finish is called even after a failed stream, but its status is kept only if the stream
  // succeeded, so the first error is the one reported.
  if (int s = session.Finish(); status == MIVU_OK) status = s;
  if (status != MIVU_OK || !session.Commit(overwrite)) return fail(session.Error());
  std::printf("%s\n", output.c_str());
  return true;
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
    // "--encoder" or "--output" as the last word has no value and falls to the unknown-option
    // error.
    if (a[i] == "--encoder" && i + 1 < a.size()) {
      int rc = 0;
      if (!CliParseEncoder("encode: --encoder", a[++i], encoderId, rc)) return rc;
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
  if (!haveEncoder || files.empty()) return CliUsageError("encode: needs --encoder NAME and at least one file");
  if (!outputDir.empty() && !plym::CreateDirectories(outputDir)) {
    std::fprintf(stderr, "plym-cli: cannot create %s\n", outputDir.c_str());
    return 1;
  }

  // Checked once, before any file is opened.
  if (!CliEncoderReady(encoderId)) return kExitFailed;
  CliProgress display;
  int failures = 0;
  // Every file is tried even after a failure; one or more failures give exit status 1.
  for (const std::string& file : files)
    if (!EncodeOne(encoderId, file, outputDir, overwrite, display)) ++failures;
  return failures ? 1 : 0;
}

CliRegistration reg{"encode", "Encode sound files with one of the encoders", RunEncode};

}  // namespace
