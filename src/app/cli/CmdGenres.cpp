// plym-cli genres [--user]: the genre table (built-ins and the user genre file).
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "disc/GenreTable.h"

namespace {

int RunGenres(CliContext& ctx) {
  bool userOnly = false;
  for (const std::string& a : ctx.args) {
    if (a == "-h" || a == "--help") {
      std::printf(
          "Usage: plym-cli genres [--user]\n"
          "Lists the genre table, one genre a line: ID3v1 number, name and CDDB category, separated\n"
          "by tabs. The table holds the built-in genres and those of the user genre file\n"
          "(MivuGenres.txt in the local CDDB folder).\n"
          "  --user   only the genres of the user genre file\n");
      return 0;
    }
    if (a == "--user") userOnly = true;
    else return CliUsageError("genres: unknown argument '" + a + "' (see 'plym-cli genres --help')");
  }
  // Start-up has loaded the table, the user's file included; that file is only read, never rewritten.
  for (const GenreEntry& e : Genres().Entries())
    if (e.user || !userOnly) std::printf("%d\t%s\t%s\n", e.number, e.name.c_str(), e.category.c_str());
  return 0;
}

CliRegistration reg{"genres", "List the genres: number, name and CDDB category", RunGenres};

}  // namespace
