// plym-cli sites: the remote CDDB sites, optionally refreshed from the selected site.
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "app/cli/CliLookup.h"
#include "core/Config.h"
#include "disc/CDInfo.h"
#include "metadata/cddb.h"

namespace {

// The list comes from the settings. When refreshed, it is first replaced by the one the selected
// site sends through a CDDB query.
int RunSites(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli sites [--refresh]\n"
                "Lists the remote CDDB sites; '*' marks the selected one.\n\n"
                "  --refresh   replace the list with the one the selected site sends (the two\n"
                "              built-in sites stay first) and select the first site\n");
    return 0;
  }
  // "--refresh" counts only as the sole argument: "--refresh --refresh" is rejected, and the
  // message names "--refresh".
  bool refresh = ctx.args.size() == 1 && ctx.args[0] == "--refresh";
  if (!ctx.args.empty() && !refresh) return CliUsageError("sites: unknown argument '" + ctx.args[0] + "'");
  CliStartMetadataCommand(0);
  if (refresh) {
    // The site query is given a default-constructed record, since no TOC is read for it.
    CDInfo none;
    CDDBSiteList fresh;
    CliLookupRun run;
    // Only a result of 1 counts as success. Any other result keeps the current list and exits with
    // the run's status.
    if (CliRunLookup([&none, &fresh](ILookupProgress& progress, CCancelToken& cancel) {
          return CDdb(&none, &progress, &cancel).QuerySites(fresh);
        }, &run) != 1) {
      std::fprintf(stderr, "sites: the site list was not refreshed; the current list is kept\n");
      return run.ExitStatus();
    }
    // The whole configured list is replaced by the fetched one.
    Config().Sites() = fresh;
  }
  const CDDBSiteList& sites = Config().Sites();
  for (int i = 0; i < sites.GetCount(); ++i) {
    const CDDBSite& s = sites.Get(i);
    // A line shows '*' for the active site, then the index, address, protocol (1 prints http, any
    // other value cddbp), port, path and location.
    std::printf("%c %d  %s %s %d %s (%s)\n", i == sites.GetActive() ? '*' : ' ', i, s.Address.c_str(),
                s.Protocol == 1 ? "http" : "cddbp", s.Port, s.Path.c_str(), s.Location.c_str());
  }
  return 0;
}

CliRegistration reg{"sites", "List (or refresh) the remote CDDB sites", RunSites};

}  // namespace
