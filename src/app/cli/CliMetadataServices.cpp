// plym-cli hooks the local CDDB store into the album record's sources and shows remote lookups
// that the sources start (auto-connect) on stderr, like its own lookup command.
#include "app/cli/CliLookup.h"
#include "metadata/AlbumServices.h"

namespace {

const bool g_installed = [] {
  InstallMetadataServices();
  SetLookupRunner([](const CLookupWorker::Operation& operation) { return CliRunLookup(operation); });
  return true;
}();

}  // namespace
