/*
 * Turns the per-track or per-file outcomes of a finished rip or conversion into a JobResult. Each
 * builder counts outcomes by result code (0 done, 2 skipped, otherwise failed), turns error texts
 * into detail lines, makes the headline with Headline, and takes the folder from CommonFolder over
 * the written files. problems is set when the job was stopped, anything was skipped or failed,
 * fewer tasks were done than counted, or, for a rip, record problems were passed in.
 */
#include "models/JobResult.h"

namespace {

// Only exactly 1 takes the singular: 0 gives "0 tracks", 1 gives "1 track".
std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string FolderOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  // Returns "." for a bare file name and "/" for a file in the root; "/m/a/x.wav" gives "/m/a".
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file.substr(0, slash);
}

// "3 tracks ripped, 1 skipped, 1 failed." or "Stopped: 1 of 4 tracks ripped."
std::string Headline(int done, int skipped, int failed, int total, bool completed, const char* one, const char* many,
                     const char* verb) {
  // A stopped job reports only done against total. A completed job adds the non-zero counts: done
  // 3, skipped 1, failed 0, total 5 gives "3 tracks ripped, 1 skipped, 1 not started."
  if (!completed) return "Stopped: " + std::to_string(done) + " of " + Count(total, one, many) + " " + verb + ".";
  std::string text = Count(done, one, many) + " " + verb;
  if (skipped > 0) text += ", " + std::to_string(skipped) + " skipped";
  if (failed > 0) text += ", " + std::to_string(failed) + " failed";
  if (done + skipped + failed < total) text += ", " + std::to_string(total - done - skipped - failed) + " not started";
  return text + ".";
}

}  // namespace

// Empty names are ignored and the first folder seeds the result. Each later folder shortens it by
// whole folder names until it equals or prefixes that folder at a "/". For example, "/m/a" against
// "/m/ab" is not a prefix at a "/", so it shortens to "/m".
std::string CommonFolder(const std::vector<std::string>& files) {
  std::string common;
  bool first = true;
  for (const std::string& f : files) {
    if (f.empty()) continue;
    const std::string folder = FolderOf(f);
    if (first) {
      common = folder;
      first = false;
      continue;
    }
    // Shorten to the longest shared leading run of whole folder names.
    while (!common.empty() && common != "/" &&
           !(folder == common || (folder.size() > common.size() && folder.compare(0, common.size(), common) == 0 &&
                                  folder[common.size()] == '/')))
      common = FolderOf(common);
  }
  return common;
}

JobResult RipJobResult(const std::vector<TrackOutcome>& outcomes, int taskCount, bool completed, bool fromCD,
                       const std::string& accurateRip, const std::string& ripLog, const std::string& ctdb,
                       const std::vector<std::string>& recordProblems) {
  JobResult r;
  int done = 0, skipped = 0, failed = 0;
  std::vector<std::string> files;
  const char* one = fromCD ? "track" : "file";
  for (const TrackOutcome& o : outcomes) {
    if (o.result == 0) {
      ++done;
      files.push_back(o.file);
    } else if (o.result == 2) {
      ++skipped;
    } else if (!o.error.empty() || completed) {
      ++failed;
    }
    if (o.result != 0 && !o.error.empty())
      r.details.push_back((fromCD ? "Track " + std::to_string(o.trackNumber) : std::string("File ") + std::to_string(o.taskIndex + 1)) +
                          ": " + o.error);
    if (o.CrcMismatch())
      r.details.push_back("Track " + std::to_string(o.trackNumber) + ": the test read and the copy differ");
  }
  r.headline = Headline(done, skipped, failed, taskCount, completed, one, fromCD ? "tracks" : "files",
                        fromCD ? "ripped" : "converted");
  if (!accurateRip.empty())
    r.details.push_back(accurateRip.find("AccurateRip") != std::string::npos ? accurateRip : "AccurateRip: " + accurateRip);
  if (!ctdb.empty()) r.details.push_back("CTDB: " + ctdb);
  if (!ripLog.empty()) r.details.push_back("Rip log: " + ripLog);
  // Status records, logs and playlists that could not be written: the job did not do all it was asked.
  r.details.insert(r.details.end(), recordProblems.begin(), recordProblems.end());
  r.folder = CommonFolder(files);
  // done < taskCount also flags problems when fewer outcomes arrived than tasks were planned.
  r.problems = !completed || skipped > 0 || failed > 0 || done < taskCount || !recordProblems.empty();
  return r;
}

JobResult ConversionJobResult(const std::vector<ConversionOutcome>& outcomes, int taskCount, bool completed,
                              bool decodeToWav) {
  JobResult r;
  int done = 0, skipped = 0, failed = 0;
  std::vector<std::string> files;
  for (const ConversionOutcome& o : outcomes) {
    if (o.result == 0) {
      ++done;
      files.push_back(o.file);
    } else if (o.result == 2) {
      ++skipped;
    } else {
      ++failed;
    }
    if (o.result != 0 && !o.error.empty()) {
      const size_t slash = o.source.find_last_of('/');
      // Only the source's base name, after the last "/", prefixes the error.
      r.details.push_back((slash == std::string::npos ? o.source : o.source.substr(slash + 1)) + ": " + o.error);
    }
  }
  r.headline = Headline(done, skipped, failed, taskCount, completed, "file", "files", decodeToWav ? "decoded" : "converted");
  r.folder = CommonFolder(files);
  r.problems = !completed || skipped > 0 || failed > 0 || done < taskCount;
  return r;
}
