/*
 * Finds a front cover image for an album and keeps it as a file in a cache folder under the
 * application path. FetchAlbumCover returns at once for an album that already names a cover file;
 * otherwise it asks FetchFrontCover. That call checks the release identifier, reuses a cached file
 * for the same release and size, or downloads the archive's JSON image list, picks the front
 * image's address from it, downloads that image and stores it. StoreChosenCover copies a chosen
 * image into the same folder under the disc ID. Both keep only bytes that ImageMimeType recognizes
 * as JPEG or PNG.
 */
#include "metadata/CoverArt.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "disc/CDInfo.h"
#include "metadata/HttpGet.h"
#include "metadata/TcpConnection.h"

namespace {

using nlohmann::json;

// Both limits go into the request as maxBytes; the image limit also bounds reading a chosen local
// file.
constexpr size_t kMaxListBytes = 1024 * 1024;
constexpr size_t kMaxImageBytes = 32 * 1024 * 1024;

// A MusicBrainz identifier goes into a URL and a file name: only its own form is taken.
bool IsMbid(const std::string& id) {
  // The form is 8-4-4-4-12 lowercase hex digits with dashes at positions 8, 13, 18 and 23;
  // uppercase digits are refused.
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string Text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The address of the front image in the configured size, from the archive's image list.
std::string FrontImageUrl(const std::string& list, int size) {
  // Parsing with exceptions off yields a discarded value on bad JSON, which is not an object, so
  // the result is "".
  const json reply = json::parse(list, nullptr, false);
  auto images = reply.is_object() ? reply.find("images") : reply.end();
  if (!reply.is_object() || images == reply.end() || !images->is_array()) return "";
  // The first image flagged "front" decides the result, even when its address turns out empty.
  for (const json& image : *images) {
    if (!image.is_object()) continue;
    auto front = image.find("front");
    if (front == image.end() || !front->is_boolean() || !front->get<bool>()) continue;
    auto thumbs = image.find("thumbnails");
    if (size > 0 && thumbs != image.end() && thumbs->is_object()) {
      // The thumbnail is keyed by the size as text, e.g. size 500 looks up "500".
      const std::string exact = Text(*thumbs, std::to_string(size).c_str());
      if (!exact.empty()) return exact;
      // Older entries name their thumbnails "small" (250) and "large" (500).
      const std::string named = Text(*thumbs, size <= 250 ? "small" : "large");
      // Size 300 takes "large" (500); size 1200 finds no thumbnail at all and falls through to the
      // full image.
      if (!named.empty() && size <= 500) return named;
    }
    // A size of zero or less always takes the original image.
    return Text(image, "image");
  }
  return "";
}

HttpRequest Request(const std::string& url, CCancelToken* cancel, size_t maxBytes) {
  HttpRequest request;
  request.url = url;
  request.maxBytes = maxBytes;
  request.cancel = cancel ? cancel->Flag() : nullptr;
  request.followRedirects = true;  // the archive sends its clients on to where the files are
  return request;
}

}  // namespace

bool CoverArtEnabled() { return Config().Ini().GetValue("MusicBrainz", "CoverArt", 1) != 0; }
std::string CoverArtServer() {
  return Config().Ini().GetValue("MusicBrainz", "CoverArtServer", std::string("https://coverartarchive.org"));
}
int CoverArtSize() { return Config().Ini().GetValue("MusicBrainz", "CoverArtSize", 500); }
bool CoverFileEnabled() { return Config().Ini().GetValue("MusicBrainz", "CoverFile", 1) != 0; }

std::string CoverArtCacheDir() { return plym::WithTrailingSlash(Config().GetAppPath()) + "CoverArt/"; }

std::string ImageMimeType(const std::string& bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return "image/jpeg";
  if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return "image/png";
  return "";
}

bool FetchFrontCover(const std::string& releaseId, CCancelToken* cancel, std::string& file, std::string& problem) {
  if (!IsMbid(releaseId)) {
    problem = "the release has no MusicBrainz identifier";
    return false;
  }
  const int size = CoverArtSize();
  // For example, size 500 gives "<id>-500" and size 0 gives "<id>-original"; .jpg is checked
  // before .png.
  const std::string stem = CoverArtCacheDir() + releaseId + "-" + (size > 0 ? std::to_string(size) : "original");
  for (const char* ext : {".jpg", ".png"})
    if (plym::FileExists(stem + ext)) {
      file = stem + ext;
      return true;
    }
  std::string base = CoverArtServer();
  while (!base.empty() && base.back() == '/') base.pop_back();
  HttpReply list = HttpGet(Request(base + "/release/" + releaseId, cancel, kMaxListBytes));
  // A 404 gets its own message; status 0 means no HTTP reply arrived, so the error text is shown.
  if (list.status == 404) {
    problem = "the Cover Art Archive has no images of this release";
    return false;
  }
  if (list.status != 200) {
    problem = "the Cover Art Archive could not be asked: " +
              (list.status ? "HTTP status " + std::to_string(list.status) : list.error);
    return false;
  }
  const std::string url = FrontImageUrl(list.body, size);
  if (url.empty()) {
    problem = "the Cover Art Archive has no front image of this release";
    return false;
  }
  HttpReply image = HttpGet(Request(url, cancel, kMaxImageBytes));
  if (image.status != 200) {
    problem = "the front image could not be fetched: " +
              (image.status ? "HTTP status " + std::to_string(image.status) : image.error);
    return false;
  }
  const std::string mime = ImageMimeType(image.body);
  if (mime.empty()) {
    problem = "the front image is neither a JPEG nor a PNG image";
    return false;
  }
  // The extension follows the downloaded bytes, not the address.
  const std::string path = stem + (mime == "image/png" ? ".png" : ".jpg");
  std::string why;
  if (!plym::CreateDirectories(CoverArtCacheDir()) || !plym::WriteFileAtomically(path, image.body, 0644, why)) {
    problem = "the front image could not be stored in " + CoverArtCacheDir() + (why.empty() ? "" : ": " + why);
    return false;
  }
  file = path;
  return true;
}

bool StoreChosenCover(const std::string& source, const CDInfo& album, std::string& stored, std::string& problem) {
  std::string bytes;
  if (!plym::ReadWholeFile(source, bytes, kMaxImageBytes)) {
    problem = "Could not read " + source;
    return false;
  }
  const std::string mime = ImageMimeType(bytes);
  if (mime.empty()) {
    problem = source + " is neither a JPEG nor a PNG image";
    return false;
  }
  char id[16];
  // The disc ID as eight hex digits, e.g. 0x7d09a10b gives "7d09a10b-chosen.png"; a later choice
  // of the same type replaces it.
  std::snprintf(id, sizeof id, "%08x", album.GetDiscID());
  const std::string path = CoverArtCacheDir() + id + "-chosen" + (mime == "image/png" ? ".png" : ".jpg");
  std::string why;
  if (!plym::CreateDirectories(CoverArtCacheDir()) || !plym::WriteFileAtomically(path, bytes, 0644, why)) {
    problem = "Could not write " + path + (why.empty() ? "" : ": " + why);
    return false;
  }
  stored = path;
  return true;
}

bool FetchAlbumCover(CDInfo& album, CCancelToken* cancel, std::string* problem) {
  const CAlbumRelease& release = album.GetRelease();
  // An album that already names a cover file counts as done without any network access.
  if (!release.coverFile.empty()) return true;
  // Returns false with no problem text when the feature is off or the release has no identifier.
  if (!CoverArtEnabled() || release.releaseId.empty()) return false;
  std::string file, why;
  if (!FetchFrontCover(release.releaseId, cancel, file, why)) {
    if (problem) *problem = why;
    return false;
  }
  album.SetCoverFile(file);
  return true;
}
