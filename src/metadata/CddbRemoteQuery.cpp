// The remote lookup of the disc: greeting, hello, proto, query (with its match list), read.
#include <cstdio>

#include "core/Config.h"
#include "core/Language.h"
#include "core/TextUtil.h"
#include "disc/CDInfo.h"
#include "metadata/cddb.h"

bool CDdb::SendQuery() {
  SetStatus(::GetString(3149));
  CDInfo& info = *m_info;
  char head[64];
  std::snprintf(head, sizeof head, "cddb query %08lx %d", static_cast<unsigned long>(info.GetDiscID()), info.GetNumTracks());
  std::string command = head;
  for (int k = 1; k <= info.GetNumTracks(); ++k) command += " " + std::to_string(info.GetStartSector(k) + 150);
  command += " " + std::to_string(info.GetTotalSecs());
  if (SendCommand(command, true) != 0) return false;
  if (!m_bInexactChosen) {
    std::string rest = m_strLine.size() > 4 ? m_strLine.substr(4) : std::string();
    m_strCategory = plym::ToLowerText(plym::Trim(rest.substr(0, rest.find(' '))));
  }
  return true;
}

bool CDdb::ReadToDot(std::string& text, bool logLines) {
  std::string line;
  for (;;) {
    if (GetString(line) != 0) return false;
    if (!line.empty() && line[0] == '.') return true;
    if (logLines) AppendLog(line + "\r\n");
    text += line + "\n";
    if (text.size() > kMaxEntryBytes) {
      AppendLog(::GetString(3128) + "\r\n");
      return false;
    }
  }
}

int CDdb::QueryRemote() {
  SetStatus(::GetString(3150));
  m_strReadDiscID = m_strDiscID;
  bool ok = OpenConnection("", 0) == 0;
  if (ok && !IsHttpSite()) {
    std::string greeting;
    ok = GetString(greeting) == 0 && InterpretResponse(greeting, false);
  }
  ok = ok && SendHello() && SendProto() && SendQuery();
  SetStatus(::GetString(3151));
  std::string entry;
  ok = ok && SendCommand("cddb read " + m_strCategory + " " + m_strReadDiscID, false) == 0 && ReadToDot(entry, true);
  if (ok) {
    // Below level 6 servers send ISO-8859-1; the record holds UTF-8.
    if (ProtocolLevel() < 6) entry = plym::Latin1ToUtf8(entry);
    LoadEntry(entry, m_strCategory);
    if (Config().SaveToLocalCDDB) WriteLocalEntry();
  }
  CloseConnection();
  if (ok) AddRemoveQueryBatch(false);
  return ok ? 1 : 0;
}
