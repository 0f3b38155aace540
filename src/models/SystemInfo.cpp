/*
 * Builds the label/value lines of the system information box and turns them into clipboard text.
 * SystemInformation adds the lines in a fixed order: the program version, the OS from uname, the
 * app folders (one line when portable, four otherwise), the CD reading library and its active
 * drive, the linked audio and HTTP library versions, and last the disc identifiers or "Disc:
 * none". InfoLinesText joins the pairs into one string.
 */
#include "models/SystemInfo.h"

#include <FLAC/format.h>
#include <sndfile.h>
#include <sys/utsname.h>
#include <vorbis/codec.h>

#include <cstdio>

#include "core/Config.h"
#include "core/Paths.h"
#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "metadata/HttpClientLibrary.h"
#include "metadata/MusicBrainz.h"

namespace {

// Zero-pads to eight lowercase hex digits, so 0x1a2b3c becomes "001a2b3c". The 16-byte buffer
// holds that and the terminator.
std::string Hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

}  // namespace

InfoLines SystemInformation(const CDInfo* album) {
  InfoLines lines;
  lines.push_back({"Program", std::string("Plym Audio CD Ripper ") + ProgramVersion()});
  utsname u{};
  // When uname fails, the operating system line is left out rather than filled with empty fields.
  if (uname(&u) == 0) lines.push_back({"Operating system", std::string(u.sysname) + " " + u.release + " (" + u.machine + ")"});
  const plym::AppFolders folders = plym::GetAppFolders();
  if (folders.portable) {
    lines.push_back({"Program directory", folders.data});
  } else {
    lines.push_back({"Settings folder", folders.config});
    lines.push_back({"Data folder", folders.data});
    lines.push_back({"Cache folder", folders.cache});
    lines.push_back({"Log folder", folders.state});
  }

  CDreloLibrary& lib = DreloLib();
  lines.push_back({"CD reading library", lib.IsLoaded() ? lib.Path() : "not loaded"});
  // Drive lines need a loaded library that reports at least one drive, so CurrentDrive is only
  // asked when it can name one.
  if (lib.IsLoaded() && lib.DriveCount() > 0) {
    const int drive = lib.CurrentDrive();
    lines.push_back({"Active drive", lib.DriveName(drive) + (lib.IsImageDrive(drive) ? " (disc image)" : "")});
    if (std::string info = lib.DriveInfoText(); !info.empty()) lines.push_back({"Drive details", info});
  }

  lines.push_back({"libsndfile", sf_version_string()});
  lines.push_back({"libFLAC", FLAC__VERSION_STRING});
  lines.push_back({"libvorbis", vorbis_version_string()});
  const PlymHttpClient* http = HttpClient();
  // With no HTTP client, the error text takes the place of the curl version.
  lines.push_back({"libcurl", http ? http->curl_version() : HttpClientError()});

  // A null album, or one with zero tracks, gives the single "Disc: none" line.
  if (album && album->GetNumTracks() > 0) {
    lines.push_back({"Tracks", std::to_string(album->GetNumTracks())});
    lines.push_back({"Volume ID", album->GetVolIDText()});
    lines.push_back({"CDDB disc ID", Hex8(album->GetDiscID())});
    std::string mb;
    // CMusicBrainz takes a non-const pointer, hence the cast. GenerateId writes the ID into mb.
    CMusicBrainz(const_cast<CDInfo*>(album)).GenerateId(mb);
    lines.push_back({"MusicBrainz disc ID", mb});
  } else {
    lines.push_back({"Disc", "none"});
  }
  return lines;
}

std::string InfoLinesText(const InfoLines& lines) {
  std::string text;
  // Each pair becomes "Label: value" and a newline. An empty list gives an empty string.
  for (const auto& [label, value] : lines) text += label + ": " + value + "\n";
  return text;
}
