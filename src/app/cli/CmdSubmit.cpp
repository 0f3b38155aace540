// plym-cli submit: sends the disc's album information to the CDDB service (HTTP or e-mail, as
// the settings say) after checking that it is complete.
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "app/cli/CliLookup.h"
#include "core/Config.h"
#include "disc/CDInfo.h"
#include "metadata/AlbumServices.h"

bool CliApplyAlbumEdits(const std::vector<std::string>& args, CDInfo& info);

namespace {

int RunSubmit(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N|IMAGE] submit [--test] [EDITS...]\n"
                "Submits the album information from the local sources (with the edits of 'save')\n"
                "to the CDDB service: by HTTP POST or by e-mail (setting CDDBSubmitVia). Every track,\n"
                "the artist, the title and the genre must be filled in. The album is saved first.\n\n"
                "  --test   a test submission (the service checks it but does not store it)\n");
    return 0;
  }
  bool test = false;
  std::vector<std::string> edits;
  for (auto& a : ctx.args) (a == "--test" ? test = true : (edits.push_back(a), false));
  CliStartMetadataCommand(0);
  CDInfo info;
  if (int rc = CliReadToc(ctx, info)) return rc;
  info.ReadCDInfo();
  if (!CliApplyAlbumEdits(edits, info)) return 2;
  std::string problem = SubmissionProblem(info);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  info.SaveCDInfo();

  // --test is for this run only: the settings file is left as it is.
  CliLookupRun run;
  int result = CliRunLookup([&info, test](ILookupProgress& progress, CCancelToken& cancel) {
    return SubmitRemoteCDDB(info, &progress, &cancel, test);
  }, &run);
  if (result == 1) std::printf("Submitted %s entry %08x.\n", test ? "test" : "the", info.GetDiscID());
  return run.ExitStatus();
}

CliRegistration reg{"submit", "Submit the album information to the CDDB service", RunSubmit};

}  // namespace
