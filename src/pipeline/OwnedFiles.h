// Files a job owns. A job writes every output under a temporary name in the output's own folder and
// renames it into place only when it is complete, so an interrupted job never leaves a file that
// looks finished, and a cancelled one never touches a file it did not create. Intermediate files
// live in a private folder of the job's own. Each temporary file or folder is held with an
// advisory lock for as long as its job runs; what a killed job left behind is unlocked and is
// removed by the next job that works in that folder.
#pragma once
#include <map>
#include <mutex>
#include <string>

// A temporary output beside its final path: "<folder>/.plym-part-<16 hex digits>[.<extension>]",
// created exclusively (no existing file, no link followed) and locked by this process.
class CPartFile {
 public:
  CPartFile() = default;
  ~CPartFile();  // discards the file unless it was committed
  CPartFile(const CPartFile&) = delete;
  CPartFile& operator=(const CPartFile&) = delete;

  // Reserves the temporary file for `finalPath` (its folder must exist). False with the reason.
  bool Create(const std::string& finalPath, std::string* error);
  // The temporary file, and the same without its extension (what an encoder's OpenStream takes).
  const std::string& Path() const { return m_path; }
  std::string Stem() const;
  const std::string& FinalPath() const { return m_finalPath; }
  bool IsOpen() const { return m_fd >= 0; }

  // Flushes the file to disk and renames it to the final path. With `replace` false a file that
  // exists there (another program may have made it meanwhile) is kept and the commit fails.
  // `sync` false leaves the flush to the system: for a job's intermediate files, which nobody
  // needs after a crash.
  bool Commit(bool replace, std::string* error, bool sync = true);
  // Removes the temporary file.
  void Discard();
  // Takes the lock on the file now under Path(). Encoders and tag writers may replace the file
  // (write a new one and rename it over ours); a lock on the old one protects nothing, and the
  // flush before the commit must reach the new one. Commit and Discard do it themselves.
  void Reattach();

 private:
  std::string m_path;
  std::string m_finalPath;
  int m_fd = -1;  // holds the lock
};

// Removes temporary outputs that earlier jobs left in `folder` (ours by name, regular files, held by
// no running job). Returns the number removed.
int CleanStalePartFiles(const std::string& folder);

// A private folder for a job's intermediate files: "<parent>/plym-job-XXXXXX/", mode 0700, locked
// by this process. Nobody else can create, replace or link anything inside it.
class CJobTempDir {
 public:
  CJobTempDir() = default;
  ~CJobTempDir();  // removes the folder and the files in it
  CJobTempDir(const CJobTempDir&) = delete;
  CJobTempDir& operator=(const CJobTempDir&) = delete;

  // Creates the folder in `parent` (created when missing). False with the reason.
  bool Create(const std::string& parent, std::string* error);
  // The folder, with a trailing '/'; empty before Create.
  const std::string& Path() const { return m_path; }
  void Remove();

 private:
  std::string m_path;
  int m_fd = -1;
};

// Removes the job folders that earlier jobs left in `parent` (ours by name and owner, held by no
// running job), with the regular files in them. Returns the number of folders removed.
int CleanStaleJobTempDirs(const std::string& parent);
// At the start of a job: the job folders that killed jobs of any program directory left in the
// temporary folder `tempDir` and in the system's (the default of every program directory).
int CleanLeftoversOfKilledJobs(const std::string& tempDir);

// Moves a finished file to `target` without replacing anything there. Within a file system this is
// a rename; across file systems the bytes are streamed into a temporary file beside the target,
// which is renamed into place before the source is removed. False with the reason; the source then
// stays where it was.
bool MoveFileNoReplace(const std::string& from, const std::string& target, std::string* error);

// True when `path` names a regular file (not a link, FIFO or device), without opening it.
bool IsRegularFile(const std::string& path);

// The output names one job has taken, by the place they reach (other spellings and links of a
// name are the same name), so that the job never writes one of its outputs over another, however
// many of its tasks run at once. Tasks are numbered by the caller.
class COutputClaims {
 public:
  // Takes `path` for task `owner`. False when another task holds it; `holder` then names that task.
  bool Claim(const std::string& path, int owner, int* holder = nullptr);
  // Gives back what `owner` holds (its output was not written).
  void Release(int owner);
  void Clear();

 private:
  std::mutex m_lock;
  std::map<std::string, int> m_claims;
};
