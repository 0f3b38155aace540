// plym-cli toc: the table of contents and the identifiers computed from it.
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "disc/CDInfo.h"
#include "metadata/AccurateRip.h"
#include "metadata/MusicBrainz.h"

namespace {

// Every value is derived from the TOC read from the drive or image. No network lookup is made.
int RunToc(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N|IMAGE] toc\n"
                "Prints one line per track (number, kind, start sector, length), then the lead-out,\n"
                "the CDDB disc ID, the volume ID, the TOC text, the disc length, the MusicBrainz disc ID\n"
                "and the disc's file in the AccurateRip database.\n");
    return 0;
  }
  if (!ctx.args.empty()) return CliUsageError("toc: takes no arguments");
  CDInfo info;
  if (int rc = CliReadToc(ctx, info)) return rc;
  // The CDDB disc ID is computed once, before the per-track lines.
  const uint32_t discId = info.CalculateDiscID();
  for (int i = 0; i < info.GetNumTracks(); ++i) {
    const CTocEntry& e = info.GetTocEntry(i);
    // A track is shown as "data" when its flags have kTocDataFlag, otherwise as "audio".
    std::printf("%02d  %-5s  start %6u  length %s\n", e.btTrack, (e.btFlags & kTocDataFlag) ? "data" : "audio",
                e.dwStartSector, info.GetTrackDuration(e.btTrack).c_str());
  }
  // The entry at index GetNumTracks, one past the last track, is read as the lead-out.
  std::printf("Lead-out: %u\n", info.GetTocEntry(info.GetNumTracks()).dwStartSector);
  std::printf("CDDB disc ID: %08x\n", discId);
  std::printf("Volume ID: %X\n", info.GetVolID());
  std::printf("TOC text: %s\n", info.GetTocText().c_str());
  std::printf("Disc length: %d seconds\n", info.GetTotalSecs());
  std::string mbId;
  // The MusicBrainz ID is generated from the same record that the tracks were printed from.
  CMusicBrainz(&info).GenerateId(mbId);
  std::printf("MusicBrainz disc ID: %s\n", mbId.c_str());
  // This prints only where the disc's file in the AccurateRip database lies; no lookup is made
  // here.
  std::printf("AccurateRip disc: %s\n", AccurateRipDbarPath(AccurateRipIdsOf(info)).c_str());
  return 0;
}

CliRegistration reg{"toc", "Print the disc's table of contents and identifiers", RunToc};

}  // namespace
