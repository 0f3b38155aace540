/*
 * Shared test helpers. ScopedTempDir owns a fresh folder and deletes it with its contents, and
 * ScopedAppHome saves the app folders, switches to portable mode on such a folder, and restores
 * them. RunProgram is the base for the rest: it starts a program with pipes on all three standard
 * streams and collects both outputs. HaveProgram uses it through a shell, and
 * ReferenceMusicBrainzId pipes text through the sha1sum and base64 programs. ProcessGone reads
 * /proc to tell whether a process has ended.
 */
#include <cstdio>
#include "support/TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <thread>
#include <sstream>
#include <stdexcept>

#include "core/Paths.h"

// Passed unchanged to programs started by RunProgram.
extern char** environ;

namespace plym::test {

ScopedTempDir::ScopedTempDir() {
  std::string tmpl = plym::GetSystemTempDir() + "/plym-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(m_path, ec);
}

// m_dir is declared before m_previous, so the folder already exists when the body calls
// SetAppPath; the destructor puts back the folders saved here.
ScopedAppHome::ScopedAppHome() : m_previous(plym::GetAppFolders()) { plym::SetAppPath(m_dir.path()); }
ScopedAppHome::~ScopedAppHome() { plym::SetAppFolders(m_previous); }

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input) {
  RunResult r;
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec on every end means the child keeps only the dup2 copies on 0, 1 and 2, because
  // dup2 clears the flag. On failure the result keeps exitCode -1.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must close the child's ends; an open write end here would keep the reads below from
  // ever seeing end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    r.err = "cannot start " + argv[0];
    return r;
  }
  if (!input.empty()) {
    ssize_t ignored = write(inPipe[1], input.data(), input.size());
    (void)ignored;
  }
  // Closing the write end gives the child end of file on its stdin.
  close(inPipe[1]);
  // Both pipes are watched together so that neither fills up and blocks the child while the other
  // is being read.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts too, so a closed pipe is read once more, returns 0, and is taken out; poll
      // skips negative descriptors.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, size_t(n));
      }
    }
  }
  int status = 0;
  // The child is reaped only after both pipes reach end of file.
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::string BinDir() {
  const char* d = std::getenv("PLYM_BIN_DIR");
  return d ? d : plym::GetExecutableDir();
}

std::string SourceDir() {
  const char* d = std::getenv("PLYM_SOURCE_DIR");
  // PLYM_SOURCE_DIR takes precedence over the build-time PLYM_SOURCE_TREE value.
  return d ? d : PLYM_SOURCE_TREE;
}

bool HaveProgram(const std::string& name) {
  // `command -v` is a shell builtin, so it runs through sh, with the name inserted as it stands.
  return RunProgram({"sh", "-c", "command -v " + name}).exitCode == 0;
}

std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FilesBelow(const std::string& dir) {
  std::vector<std::string> files;
  if (!plym::IsDirectory(dir)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    files.push_back(std::filesystem::relative(e.path(), dir));
  std::sort(files.begin(), files.end());
  return files;
}

bool ProcessGone(int pid) {
  // 200 checks 10 ms apart give the two seconds.
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // An unreadable stat file means no such process exists.
    if (!std::getline(stat, line)) return true;
    size_t paren = line.rfind(')');
    // The state letter follows the last ')', because the command name inside the parentheses may
    // itself contain ')'. 'Z' marks a zombie.
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}



std::string ReferenceMusicBrainzId(int first, int last, int leadOut, const std::vector<int>& offsets) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X%02X%08X", unsigned(first), unsigned(last), unsigned(leadOut));
  std::string text = buf;
  // The text holds 2+2+8 hex digits, then 99 eight-digit offsets with zeros for absent tracks, 804
  // characters in all. Offsets missing from the vector also become zero.
  for (int track = 1; track <= 99; ++track) {
    const bool on = track >= first && track <= last && size_t(track - first) < offsets.size();
    std::snprintf(buf, sizeof buf, "%08X", on ? unsigned(offsets[size_t(track - first)]) : 0u);
    text += buf;
  }
  // sha1sum prints 40 hex digits followed by a name; only the digits are kept.
  const std::string hex = RunProgram({"sha1sum"}, text).out.substr(0, 40);
  std::string digest;
  // Each pair of hex digits becomes one raw byte, 20 in all.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) digest += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  std::string id;
  for (char c : RunProgram({"base64"}, digest).out) {
    if (c == '\n') continue;
    // The 20-byte digest encodes to 28 base64 characters ending in one '='. Line breaks from
    // base64 are dropped and '+', '/', '=' become '.', '_', '-'.
    id += c == '+' ? '.' : c == '/' ? '_' : c == '=' ? '-' : c;
  }
  return id;
}

}  // namespace plym::test
