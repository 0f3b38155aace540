/*
 * Lists folders for files of given extensions and turns picked files into conversion tasks.
 * ListFiles strips trailing slashes, lets ListInto gather regular files and links to them,
 * depth-first, and then sorts them by folder and name. BuildConversionTasks makes one task per
 * picked file and puts its output under the output root plus the sub-folder that
 * RelativeSubDirectory derives. That sub-folder is empty whenever the layout is not kept or the
 * path would step outside the root.
 */
#include "pipeline/ConversionFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "core/Paths.h"
#include "core/TextUtil.h"
#include "pipeline/TagCopy.h"

namespace {

// A name with no dot, or with nothing after its last dot, has no extension: "a.flac" gives "FLAC",
// while "a." and "README" give "".
std::string UpperExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 >= name.size()) return {};
  return plym::ToUpperText(name.substr(dot + 1));
}

std::string WithoutTrailingSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

void ListInto(const std::string& directory, const std::string& extensions, bool recursive,
              std::vector<ListedFile>& out) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return;
  std::vector<std::string> subFolders;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = directory + "/" + name;
    struct stat st;
    // lstat comes first so that a link is seen as a link. Entries that vanish or cannot be
    // examined are skipped.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link to a file counts as the file; a link to a folder is not followed (no loops).
      if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // Sub-folders are walked only after this folder's stream is closed, so at most one directory
      // stream is open at any time.
      if (recursive) subFolders.push_back(path);
      continue;
    }
    if (!S_ISREG(st.st_mode) || !HasListedExtension(name, extensions)) continue;
    ListedFile f;
    f.name = name;
    f.type = UpperExtension(name);
    f.directory = directory;
    f.modified = st.st_mtime;
    f.bytes = uint64_t(st.st_size);
    out.push_back(f);
  }
  closedir(dir);
  for (const std::string& sub : subFolders) ListInto(sub, extensions, recursive, out);
}

}  // namespace

std::string ListedFile::DateText() const {
  std::tm tm{};
  localtime_r(&modified, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%4d/%02d/%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min);
  return text;
}

std::string ListedFile::SizeText() const {
  char text[32];
  std::snprintf(text, sizeof text, "%10.2f", double(bytes) / 1048576.0);
  return text;
}

bool HasListedExtension(const std::string& name, const std::string& extensions) {
  std::string ext = UpperExtension(name);
  if (ext.empty()) return false;
  // Padding both ends with ';' matches whole entries only: "mp3;flac" becomes ";MP3;FLAC;", where
  // ";MP3;" is found but ";MP;" is not.
  std::string list = ";" + plym::ToUpperText(extensions) + ";";
  return list.find(";" + ext + ";") != std::string::npos;
}

std::vector<ListedFile> ListFiles(const std::string& directory, const std::string& extensions, bool recursive) {
  std::vector<ListedFile> files;
  ListInto(WithoutTrailingSlash(directory), extensions, recursive, files);
  // The sort compares folder paths first, so the files of one folder stay together.
  std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
    return a.directory != b.directory ? a.directory < b.directory : a.name < b.name;
  });
  return files;
}

std::string RelativeSubDirectory(const std::string& startDirectory, const std::string& fullName, bool keepLayout) {
  if (!keepLayout) return {};
  // The prefix test below compares the start folder with its '/' included, so "/mx/a.wav" does not
  // count as lying below "/m".
  std::string start = plym::WithTrailingSlash(WithoutTrailingSlash(startDirectory));
  if (start.empty() || fullName.compare(0, start.size(), start) != 0) return {};
  size_t lastSlash = fullName.rfind('/');
  if (lastSlash == std::string::npos || lastSlash < start.size()) return {};
  // This takes everything from after the start up to and including the last slash: start "/m/"
  // with "/m/a/b/x.wav" gives "a/b/".
  std::string sub = fullName.substr(start.size(), lastSlash + 1 - start.size());
  // A picked name never climbs out of the output folder.
  for (size_t at = 0; at < sub.size();) {
    size_t next = sub.find('/', at);
    std::string part = sub.substr(at, next - at);
    // A "." or ".." anywhere rejects the whole sub-folder, so the file goes straight into the
    // output root.
    if (part == ".." || part == ".") return {};
    at = next + 1;
  }
  return sub;
}

int BuildConversionTasks(const std::vector<PickedFile>& files, const ConversionRequest& request, CTrackTaskList& tasks) {
  int made = 0;
  for (const PickedFile& f : files) {
    CTrackTask t;
    t.m_strFile = f.path;
    // With keepLayout off, or for a file that is not below its start folder, the output folder is
    // the root itself.
    t.m_strOutputDir = plym::WithTrailingSlash(request.outputRoot) +
                       RelativeSubDirectory(f.startDirectory, f.path, request.keepLayout);
    t.m_nEncoderId = request.encoderId;
    t.m_bRip = false;
    t.m_bNormalize = request.normalize;
    t.m_bEncode = request.encode;
    t.m_bDeleteWav = request.deleteSource;
    t.m_bRiffWav = request.riffWav;
    ReadSourceTags(f.path, t);
    tasks.Add(t);
    ++made;
  }
  return made;
}
