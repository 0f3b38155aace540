// The batch queue: discs that still need a remote lookup, one line each in "CDDB_Batch.txt".
#include <cstdio>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/NamedLock.h"
#include "core/Paths.h"
#include "disc/CDInfo.h"
#include "metadata/TextFile.h"
#include "metadata/cddb.h"

std::string CDdb::BatchFileName() { return Config().GetCDDBPath() + "CDDB_Batch.txt"; }

std::string CDdb::BatchLine() const {
  char head[32];
  std::snprintf(head, sizeof head, "%08lx %d", static_cast<unsigned long>(m_info->GetDiscID()), m_info->GetNumTracks());
  std::string line = head;
  for (int k = 1; k <= m_info->GetNumTracks(); ++k) line += " " + std::to_string(m_info->GetStartSector(k));
  return line + " " + std::to_string(m_info->GetTotalSecs()) + "\n";
}

namespace {

// Every change of the queue is a read-modify-write under the queue's lock: a process that queues a
// disc while another removes one loses nothing.
class BatchLock {
 public:
  BatchLock() : m_lock(plym::FileLockName(CDdb::BatchFileName())) {}

 private:
  plym::NamedLock m_lock;
};

bool AppendLine(const std::string& name, const std::string& line) {
  plym::CreateDirectories(Config().GetCDDBPath());
  std::string text;
  if (!plym::ReadWholeFile(name, text) && plym::FileExists(name)) return false;
  if (!text.empty() && text.back() != '\n') text += '\n';
  return plym::WriteFileAtomically(name, text + line, 0644);
}

// 1 when the queue was rewritten without `line`, 0 when it is missing or could not be rewritten.
int RemoveLine(const std::string& name, const std::string& line) {
  std::string text, kept;
  if (!plym::ReadWholeFile(name, text)) return 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    if (text.compare(pos, end - pos, line) != 0) kept.append(text, pos, end - pos);
    pos = end;
  }
  return plym::WriteFileAtomically(name, kept, 0644) ? 1 : 0;
}

}  // namespace

int CDdb::StoreToCDDBBatch(const std::string& line) {
  BatchLock lock;
  AppendLine(BatchFileName(), line);
  return 0;
}

int CDdb::RemoveFromCDDBBatch(const std::string& line) {
  BatchLock lock;
  return RemoveLine(BatchFileName(), line);
}

int CDdb::AddRemoveQueryBatch(bool add) {
  const std::string line = BatchLine();
  BatchLock lock;
  int result = RemoveLine(BatchFileName(), line);
  if (add) result = AppendLine(BatchFileName(), line) ? 0 : -1;
  return result;
}
