// The batch queue: discs that still need a remote lookup, one line each in "CDDB_Batch.txt".
#include <cstdio>

#include "core/Config.h"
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

int CDdb::StoreToCDDBBatch(const std::string& line) {
  if (FILE* f = std::fopen(BatchFileName().c_str(), "abe")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
  return 0;
}

int CDdb::RemoveFromCDDBBatch(const std::string& lineIn) {
  const std::string name = BatchFileName(), temp = name + ".tmp";
  FILE* in = std::fopen(name.c_str(), "rbe");
  if (!in) return 0;
  FILE* out = std::fopen(temp.c_str(), "wbe");
  if (!out) {
    std::fclose(in);
    return 0;
  }
  bool ok = true;
  char buf[2048];
  while (std::fgets(buf, sizeof buf, in))
    if (lineIn != buf) ok = std::fputs(buf, out) >= 0 && ok;
  std::fclose(in);
  // The queue is replaced only by a complete copy.
  if (std::fclose(out) != 0 || !ok || std::rename(temp.c_str(), name.c_str()) != 0) {
    std::remove(temp.c_str());
    return 0;
  }
  return 1;
}

int CDdb::AddRemoveQueryBatch(bool add) {
  const std::string line = BatchLine();
  int result = RemoveFromCDDBBatch(line);
  if (add) result = StoreToCDDBBatch(line);
  return result;
}
