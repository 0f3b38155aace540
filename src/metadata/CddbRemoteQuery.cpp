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
    // "200 category discid title": the entry is read under the ID the server named, which need not
    // be the one we computed (servers that merged entries answer with their own).
    std::string rest = m_strLine.size() > 4 ? m_strLine.substr(4) : std::string();
    m_strCategory = plym::ToLowerText(plym::Trim(rest.substr(0, rest.find(' '))));
    size_t idStart = rest.find(' ');
    if (idStart != std::string::npos) {
      std::string id = plym::Trim(rest.substr(idStart + 1));
      id = id.substr(0, id.find(' '));
      if (!id.empty()) m_strReadDiscID = id;
    }
  }
  return true;
}

namespace {

// What a server names as category or disc ID goes into our next command (and an HTTP query): only
// letters and digits may, so no reply can add words, parameters or lines to it.
bool IsPlainWord(const std::string& word) {
  for (char c : word)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return word.size() <= 64;
}

}  // namespace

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
  if (!HaveEmailAddress()) return 0;  // nothing is sent without one
  StartDeadline();
  m_strReadDiscID = m_strDiscID;
  bool ok = OpenConnection("", 0) == 0;
  if (ok && !IsHttpSite()) {
    std::string greeting;
    ok = GetString(greeting) == 0 && InterpretResponse(greeting, false);
  }
  ok = ok && SendHello() && SendProto() && SendQuery();
  SetStatus(::GetString(3151));
  std::string entry;
  if (ok && (!IsPlainWord(m_strCategory) || !IsPlainWord(m_strReadDiscID))) {
    AppendLog(::GetString(3128) + m_strCategory + " " + m_strReadDiscID + "\r\n");
    ok = false;
  }
  ok = ok && SendCommand("cddb read " + m_strCategory + " " + m_strReadDiscID, false) == 0 && ReadToDot(entry, true);
  if (ok) {
    // Servers below level 6 should send ISO-8859-1 and those at 6 UTF-8, but both kinds are met at
    // every level: the record's setters take UTF-8 where it is valid and Latin-1 otherwise.
    LoadEntry(entry, m_strCategory);
    if (Config().SaveToLocalCDDB) WriteLocalEntry();
  }
  CloseConnection();
  if (ok) AddRemoveQueryBatch(false);
  return ok ? 1 : 0;
}
