#include "pipeline/RipStatusFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sstream>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/TextClean.h"
#include "pipeline/FileNaming.h"

namespace {

constexpr size_t kMaxLine = 1023;

// Track number of a line ("[%03d]..."), or -1 when the line has none.
int LineTrack(const std::string& line) {
  if (line.size() < 2 || line[0] != '[') return -1;
  return std::atoi(line.c_str() + 1);
}

char LineType(const std::string& line) { return line.size() > 6 ? line[6] : '\0'; }

// A record is a few kilobytes; a file far beyond that (or a FIFO, a device) is not read.
constexpr size_t kMaxRecordBytes = 4u << 20;

template <typename F>
void ForEachLineOf(const std::string& text, F f) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    f(line);
  }
}

template <typename F>
void ForEachLine(const std::string& path, F f) {
  std::string text;
  if (plym::ReadWholeFile(path, text, kMaxRecordBytes)) ForEachLineOf(text, f);
}

}  // namespace

std::string CRipStatusFile::PathFor(uint32_t discId) {
  char name[16];
  std::snprintf(name, sizeof name, "%08X", discId);
  return Config().GetCDDBPath() + "Status/" + name + ".txt";
}

bool CRipStatusFile::Open(uint32_t discId) { return OpenFile(PathFor(discId)); }

bool CRipStatusFile::OpenFile(const std::string& path) {
  m_path = path;
  errno = 0;
  if (CreateOutputDirectory(DirectoryOf(path))) return true;
  NoteProblem(errno == EEXIST || errno == 0 ? "its folder cannot be made (a file stands in the way)" : std::strerror(errno),
              true);
  return false;
}

void CRipStatusFile::NoteProblem(const std::string& reason, bool writing) {
  const std::string text = plym::FileProblemText(m_path, reason, writing);
  if (text == m_problem) return;
  if (m_problem.empty()) m_problem = text;
  if (m_sink) m_sink(text);
}

void CRipStatusFile::Release() {
  m_holding = false;
  const int selected = m_track;
  for (const Held& h : m_held) {
    m_track = h.track;
    if (h.clear) ClearTrack(h.track);
    else Append(h.type, h.text);
  }
  m_held.clear();
  m_track = selected;
}

void CRipStatusFile::ClearTrack(int track) {
  if (m_holding) {
    m_held.push_back({true, track, 0, {}});
    return;
  }
  if (!plym::PathTaken(m_path)) return;
  std::string text, error;
  if (!plym::ReadWholeFile(m_path, text, kMaxRecordBytes, &error)) {
    NoteProblem(error, false);  // a FIFO, a directory ...: what it holds is not ours to replace
    return;
  }
  std::string kept;
  bool found = false;
  ForEachLineOf(text, [&](const std::string& line) {
    if (LineTrack(line) != track) kept += line + "\n";
    else found = true;
  });
  // A first rip of the track has nothing to clear: no rewrite, no sync to disk per track.
  if (found && !plym::WriteFileAtomically(m_path, kept, 0644, error)) NoteProblem(error, true);
}

void CRipStatusFile::Append(char type, const std::string& text) {
  if (m_path.empty()) return;
  if (m_holding) {
    m_held.push_back({false, m_track, type, text});
    return;
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "[%03d][%c] : ", m_track, type);
  std::string line = prefix + plym::CleanName(text);  // one line, names as the file names have them
  if (line.size() > kMaxLine - 1) line.resize(kMaxLine - 1);
  line += '\n';
  // A record that cannot be written does not stop the job, which says so at its end. Never
  // through a link, never into a FIFO.
  std::string error;
  if (!plym::AppendToFile(m_path, line, 0644, &error, kMaxRecordBytes)) NoteProblem(error, true);
}

void CRipStatusFile::WriteJitter(int first, int last, int trackStart) {
  int d = first - trackStart;
  char text[256];
  std::snprintf(text, sizeof text,
                "Jitter error detected (not corrected!) near %d:%02d [m:s] (range %d - %d [ms], absolute %d - %d "
                "[sectors])",
                d / 4500, (d / 75) % 60, int(int64_t(d) * 1000 / 75), int(int64_t(last - trackStart) * 1000 / 75),
                first, last);
  Append('J', text);
}

CRipStatusFile::Status CRipStatusFile::Query(int track, int* jitterCount) const {
  int jitter = 0;
  bool aborted = false, completed = false;
  ForEachLine(m_path, [&](const std::string& line) {
    if (LineTrack(line) != track) return;
    switch (LineType(line)) {
      case 'J': ++jitter; break;
      case 'A': aborted = true; break;
      case 'C': completed = true; break;
      default: break;
    }
  });
  if (jitterCount) *jitterCount = jitter;
  if (jitter > 0) return kJitter;
  if (aborted) return kAborted;
  if (completed) return kCompleted;
  return kNone;
}

std::string CRipStatusFile::Text(int track) const {
  std::string out;
  ForEachLine(m_path, [&](const std::string& line) {
    if (LineTrack(line) == track) out += (line.size() > 11 ? line.substr(11) : std::string()) + "\r\n";
  });
  if (!out.empty()) out += "\r\n";
  return out;
}

void CRipStatusFile::Delete() { std::remove(m_path.c_str()); }

std::string CRipStatusFile::StatusColumnText(Status status, int jitterCount) {
  switch (status) {
    case kAborted: return "A";
    case kJitter: return "X " + std::to_string(jitterCount);
    case kCompleted: return GetString(3189);
    default: return "-";
  }
}
