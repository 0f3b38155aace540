/*
 * Gives temporary and output files an owner that other processes can see. A CPartFile is a locked,
 * randomly named file beside its final path: Commit renames it into place, and Discard or the
 * destructor delete it. A CJobTempDir is a locked folder of one job. Both hold an exclusive flock
 * on an open descriptor while they live, and the stale cleaners remove only entries whose lock
 * they can take. MoveFileNoReplace moves a finished file without overwriting anything, copying
 * through a CPartFile across file systems, and COutputClaims records within the process which
 * owner reserved which output path.
 */
#include "pipeline/OwnedFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include "core/Paths.h"

namespace {

constexpr const char kPartPrefix[] = ".plym-part-";
constexpr const char kJobDirPrefix[] = "plym-job-";
// Example: "a.flac" keeps "flac", while an extension of 17 or more characters gives a temporary
// name with none.
constexpr size_t kMaxKeptExtension = 16;  // longer "extensions" are left off the temporary name
// Bounds the name retries of both CPartFile::Create and CJobTempDir::Create.
constexpr int kCreateAttempts = 16;

std::string Reason(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// Sixteen hex digits from 8 random bytes, which make temporary names hard to predict.
std::string RandomHex() {
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    // No entropy source: the exclusive create still keeps names unique, only less unguessable.
    static unsigned long counter = 0;
    // The fallback mixes the process id, the time and a counter, so repeated calls in one process
    // still differ.
    unsigned long v = (unsigned long)(getpid()) * 2654435761u ^ (unsigned long)(time(nullptr)) ^ ++counter;
    std::memcpy(bytes, &v, sizeof bytes < sizeof v ? sizeof bytes : sizeof v);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

// True only while `path` still names the open file itself. Because lstat is used, a symbolic link
// at the path never matches.
bool SameFile(int fd, const std::string& path) {
  struct stat a {}, b {};
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameFileAt(int fd, int dirFd, const char* name) {
  struct stat a {}, b {};
  return fstat(fd, &a) == 0 && fstatat(dirFd, name, &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

std::string FolderOf(const std::string& path) {
  // The trailing slash is kept so that folder + name joins directly: "a.mp3" gives "./" and
  // "/m/a.mp3" gives "/m/".
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string ExtensionOf(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  // The dot must lie inside the last path component, after its first character. So "/m/.hidden"
  // and "/m.d/file" give no extension.
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= start || path.size() - dot - 1 > kMaxKeptExtension) return {};
  return path.substr(dot + 1);
}

// rename() that never replaces: renameat2 where the file system has it, else link and unlink.
int RenameNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE fails with EEXIST when the target exists. Only errors meaning "not supported"
  // go on to the fallbacks.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  // link fails when the target already exists, so nothing is overwritten; the source name is
  // dropped afterwards.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  // These errors are final: an existing target, another file system, or a missing source.
  if (errno == EEXIST || errno == EXDEV || errno == ENOENT) return -1;
  // No hard links either (some network and FAT file systems): check, then rename.
  struct stat st {};
  // An existing name, even a dangling link, is reported as EEXIST before the plain rename.
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

// Flushes the folder entry itself, so a rename done in the folder is kept on disk; failures are
// ignored.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool StartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// ---- CPartFile ----

CPartFile::~CPartFile() { Discard(); }

// Each try builds folder + ".plym-part-" + 16 hex digits + the final extension, so TagLib's
// FileRef still recognises the type by name. O_EXCL turns a clash into a retry with a new name,
// while any other open error ends at once.
bool CPartFile::Create(const std::string& finalPath, std::string* error) {
  Discard();
  const std::string folder = FolderOf(finalPath);
  const std::string ext = ExtensionOf(finalPath);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string path = folder + kPartPrefix + RandomHex() + (ext.empty() ? "" : "." + ext);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (error) *error = Reason("cannot create a file in", folder, errno);
      return false;
    }
    // A cleaner of another job may have taken the fresh file for a leftover before the lock was
    // in place; then it is gone (or going) and another name is tried.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, path)) {
      close(fd);
      continue;
    }
    // From here the object owns the descriptor and its lock until Commit or Discard.
    m_fd = fd;
    m_path = path;
    m_finalPath = finalPath;
    return true;
  }
  if (error) *error = "cannot create a temporary file in " + folder;
  return false;
}

// Example: "/m/.plym-part-ab.mp3" gives "/m/.plym-part-ab".
std::string CPartFile::Stem() const {
  const std::string ext = ExtensionOf(m_path);
  return ext.empty() ? m_path : m_path.substr(0, m_path.size() - ext.size() - 1);
}

// Runs when the name no longer points at the held file, because a new file took that name. The new
// file is opened and locked as a regular file and replaces the old descriptor, so fsync, the lock
// and later SameFile checks follow the file now there. If this fails, the old descriptor is kept.
void CPartFile::Reattach() {
  if (m_fd < 0 || SameFile(m_fd, m_path)) return;
  const int fd = open(m_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  close(m_fd);
  m_fd = fd;
}

// fsync comes before the rename, so the final name never points at data not yet written. With
// `replace`, an existing target is overwritten; otherwise it is refused as "exists; not replaced".
// After success the object is empty, and destroying it deletes nothing.
bool CPartFile::Commit(bool replace, std::string* error, bool sync) {
  if (m_fd < 0) {
    if (error) *error = "nothing to commit for " + m_finalPath;
    return false;
  }
  Reattach();
  if (sync && fsync(m_fd) != 0) {
    if (error) *error = Reason("cannot write", m_finalPath, errno);
    return false;
  }
  int rc = replace ? rename(m_path.c_str(), m_finalPath.c_str()) : RenameNoReplace(m_path, m_finalPath);
  if (rc != 0) {
    if (error) *error = errno == EEXIST ? m_finalPath + " exists; not replaced" : Reason("cannot rename to", m_finalPath, errno);
    return false;
  }
  if (sync) SyncFolder(FolderOf(m_finalPath));
  close(m_fd);
  m_fd = -1;
  m_path.clear();
  return true;
}

// The unlink happens only while the name still refers to the held file, so a file placed there by
// someone else is left alone.
void CPartFile::Discard() {
  if (m_fd < 0) return;
  Reattach();
  if (SameFile(m_fd, m_path)) unlink(m_path.c_str());
  close(m_fd);
  m_fd = -1;
  m_path.clear();
}

// A held flock marks a live owner, so only files whose lock can be taken are deleted, and only
// while the name still refers to the opened file. An empty folder name means the current
// directory, and an unopenable folder gives 0. Returns how many files were removed.
int CleanStalePartFiles(const std::string& folder) {
  int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return 0;
  }
  int removed = 0;
  while (dirent* e = readdir(dir)) {
    if (!StartsWith(e->d_name, kPartPrefix)) continue;
    // O_NONBLOCK avoids hanging on a FIFO, and O_NOFOLLOW skips symbolic links.
    int fd = openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        SameFileAt(fd, dirFd, e->d_name) && unlinkat(dirFd, e->d_name, 0) == 0)
      ++removed;
    close(fd);
  }
  closedir(dir);
  return removed;
}

// ---- CJobTempDir ----

CJobTempDir::~CJobTempDir() { Remove(); }

namespace {

// Unlinks every entry of a folder that is not itself a folder (nothing is followed or recursed).
void EmptyFolder(int dirFd) {
  // fdopendir takes over the descriptor and closedir closes it, so a duplicate is listed and dirFd
  // stays open for the unlinks.
  int fd = dup(dirFd);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  // Names are collected first and removed after the listing ends. Folders, including "." and "..",
  // stay, and symbolic links are removed themselves, never followed.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    struct stat st {};
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) names.push_back(e->d_name);
  }
  closedir(dir);
  for (const std::string& name : names) unlinkat(dirFd, name.c_str(), 0);
}

}  // namespace

// The base folder (the system temporary folder when `parent` is empty) is created if missing and
// loses trailing slashes: "/tmp//" becomes "/tmp", while "/" stays. The new "plym-job-" folder is
// opened and locked like a CPartFile. m_path keeps a trailing slash so file names can be appended
// to it.
bool CJobTempDir::Create(const std::string& parent, std::string* error) {
  Remove();
  std::string base = parent.empty() ? plym::GetSystemTempDir() : parent;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (!plym::CreateDirectories(base)) {
    if (error) *error = Reason("cannot create the temporary folder", base, errno);
    return false;
  }
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string path = base + "/" + kJobDirPrefix + "XXXXXX";
    // A mkdtemp failure is final; only failures to open or lock the new folder try another name.
    if (!mkdtemp(path.data())) {
      if (error) *error = Reason("cannot create a folder in", base, errno);
      return false;
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, path)) {
      close(fd);
      continue;
    }
    m_fd = fd;
    m_path = path + "/";
    return true;
  }
  if (error) *error = "cannot create a temporary folder in " + base;
  return false;
}

void CJobTempDir::Remove() {
  if (m_fd < 0) return;
  // The trailing slash is dropped to name the folder. Only a folder still matching the held
  // descriptor is emptied and removed, and rmdir fails quietly when subfolders remain.
  std::string path = m_path.substr(0, m_path.size() - 1);
  if (SameFile(m_fd, path)) {
    EmptyFolder(m_fd);
    rmdir(path.c_str());
  }
  close(m_fd);
  m_fd = -1;
  m_path.clear();
}

// A "plym-job-" entry is taken only when it is a folder of the effective user, its lock is free,
// and its name still refers to the opened folder. Each such folder is emptied of non-folders and
// removed, and the number removed is returned.
int CleanStaleJobTempDirs(const std::string& parent) {
  int parentFd = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return 0;
  // The listing goes through a duplicate because closedir closes it, while parentFd is still
  // needed for openat and unlinkat.
  int listFd = dup(parentFd);
  DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
  if (!dir) {
    if (listFd >= 0) close(listFd);
    close(parentFd);
    return 0;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(dir))
    if (StartsWith(e->d_name, kJobDirPrefix)) names.push_back(e->d_name);
  closedir(dir);
  int removed = 0;
  for (const std::string& name : names) {
    int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        SameFileAt(fd, parentFd, name.c_str())) {
      EmptyFolder(fd);
      if (unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
    }
    close(fd);
  }
  close(parentFd);
  return removed;
}

int CleanLeftoversOfKilledJobs(const std::string& tempDir) {
  // Example: "" cleans only the system temporary folder. "/data/tmp" cleans that folder and then
  // the system one, unless both name the same folder.
  int removed = CleanStaleJobTempDirs(tempDir.empty() ? plym::GetSystemTempDir() : tempDir);
  if (!tempDir.empty() && !plym::SameFile(tempDir, plym::GetSystemTempDir()))
    removed += CleanStaleJobTempDirs(plym::GetSystemTempDir());
  return removed;
}

// ---- moving a finished file ----

bool MoveFileNoReplace(const std::string& from, const std::string& target, std::string* error) {
  // The fast path is a rename that never overwrites; any error other than EXDEV ends here with its
  // reason.
  if (RenameNoReplace(from, target) == 0) return true;
  if (errno != EXDEV) {
    if (error) *error = errno == EEXIST ? target + " exists; not replaced" : Reason("cannot move to", target, errno);
    return false;
  }
  // Another file system: stream the bytes, never the whole file in memory.
  int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) {
    if (error) *error = Reason("cannot read", from, errno);
    return false;
  }
  // The copy goes into a part file beside the target, so a failed or partial copy never appears
  // under the target name and is deleted when `part` goes out of scope.
  CPartFile part;
  if (!part.Create(target, error)) {
    close(in);
    return false;
  }
  int out = open(part.Path().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = out >= 0;
  std::vector<char> buffer(1 << 20);
  // The copy runs 1 MiB at a time. EINTR retries the call, a short write continues where it
  // stopped, and any other read or write error ends the copy.
  while (ok) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, buffer.data() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  // errno is saved before close can change it.
  int err = errno;
  if (out >= 0 && close(out) != 0) ok = false;
  close(in);
  if (!ok) {
    if (error) *error = Reason("cannot copy to", target, err);
    return false;
  }
  // Commit refuses a target that appeared in the meantime. The source is removed only after a
  // successful commit, so any failure leaves it in place.
  if (!part.Commit(false, error)) return false;
  unlink(from.c_str());
  return true;
}

bool COutputClaims::Claim(const std::string& path, int owner, int* holder) {
  // Paths are compared after ResolvedPath, so two spellings of one file collide. The mutex makes
  // the check and the insert one step across threads.
  const std::string key = plym::ResolvedPath(path);
  std::lock_guard lock(m_lock);
  auto [it, added] = m_claims.emplace(key, owner);
  // The same owner may claim a path again. A path held by another owner gives false and, when
  // `holder` is given, that owner's number.
  if (added || it->second == owner) return true;
  if (holder) *holder = it->second;
  return false;
}

void COutputClaims::Release(int owner) {
  std::lock_guard lock(m_lock);
  // Removes every claim of `owner`; erase returns the next iterator, which keeps the walk valid.
  for (auto it = m_claims.begin(); it != m_claims.end();) it = it->second == owner ? m_claims.erase(it) : std::next(it);
}

void COutputClaims::Clear() {
  std::lock_guard lock(m_lock);
  m_claims.clear();
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // lstat makes a symbolic link count as not regular, even when it points at a regular file.
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
