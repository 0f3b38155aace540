// The CDDB remote protocol: connection, commands and replies, hello and proto, the match list and
// the server's site list. Over HTTP every command is one GET on a fresh connection.
#include "metadata/cddb.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

#include "core/Config.h"
#include "core/Language.h"
#include "core/TextClean.h"
#include "core/TextUtil.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "metadata/TextEncodings.h"

const char* const kCddbCategories[kCddbCategoryCount] = {"blues",  "classical", "country",    "folk", "jazz", "newage",
                                                         "reggae", "rock",      "soundtrack", "data", "misc"};
const char* const kCddbCategoryGenres[kCddbCategoryCount] = {"Blues",  "Classical", "Country",    "Folk", "Jazz", "New Age",
                                                             "Reggae", "Rock",      "Soundtrack", "Data", "Other"};

int CddbCategoryIndex(const std::string& category) {
  for (int i = 0; i < kCddbCategoryCount; ++i)
    if (category == kCddbCategories[i]) return i;
  return -1;
}

bool IsHttpOk(const std::string& statusLine) {
  return statusLine.rfind("HTTP/", 0) == 0 && statusLine.size() >= 12 && statusLine.compare(9, 3, "200") == 0;
}

namespace {

std::atomic<int> g_protocolLevel{6};

// Replaces the first at sign (when it is not the first character) with `with`.
std::string SplitEmail(const std::string& email, const std::string& with) {
  size_t at = email.find('@');
  if (at == std::string::npos || at == 0) return email;
  return email.substr(0, at) + with + email.substr(at + 1);
}

}  // namespace

int CDdb::ProtocolLevel() { return g_protocolLevel; }

void CDdb::RefreshProtocolLevel() { g_protocolLevel = Config().Ini().GetValue("Debug", "CDDBProtoLevel", int(g_protocolLevel)); }

std::string CDdb::ClientVersion() {
  std::string v = Config().GetVersion();
  v.erase(std::remove(v.begin(), v.end(), ' '), v.end());
  return v;
}

void CDdb::SetStatus(const std::string& text) {
  if (m_progress) m_progress->SetStatus(text);
}

void CDdb::StartDeadline() {
  const int seconds = std::max(Config().CDBBTimeOut, 1) + 1;
  m_connection.SetDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
}

void CDdb::AppendLog(const std::string& text) {
  if (m_progress) m_progress->AppendLog(text);
}

bool CDdb::IsHttpSite() const {
  const CDDBSite* site = Config().Sites().Active();
  return site && site->Protocol == 1;
}

bool CDdb::UsesProxy() const { return IsHttpSite() && Config().CDBBUseProxy != 0; }

int CDdb::OpenConnection(const std::string& hostIn, int portIn) {
  if (m_bFirstConnection) SetStatus(::GetString(3145));
  m_bFirstConnection = false;
  std::string host = hostIn;
  int port = portIn;
  const CDDBSite* site = Config().Sites().Active();
  if (host.empty() && site) {
    host = site->Address;
    port = site->Port;
  }
  // An HTTP site is reached on its own port (80 when it names none).
  if (IsHttpSite() && port <= 0) port = 80;
  m_bOverHttp = IsHttpSite();
  if (UsesProxy()) {
    host = Config().CDDDProxyAddress;
    port = Config().CDBBProxyPort;
  }
  host = plym::Trim(host);
  std::string reason;
  if (!m_connection.Connect(host, port, Config().CDBBTimeOut, reason)) {
    AppendLog(::GetString(3118) + "\r\n\"" + reason + "\"\r\n");
    return 1;
  }
  return 0;
}

void CDdb::CloseConnection() { m_connection.Close(); }

int CDdb::GetString(std::string& line) {
  switch (m_connection.ReadLine(line, Config().CDBBTimeOut)) {
    case CTcpConnection::ReadStatus::Ok:
      return 0;
    case CTcpConnection::ReadStatus::TimedOut:
      plym::UI().ShowMessage(::GetString(3101), plym::MessageKind::Error);
      return -1;
    case CTcpConnection::ReadStatus::Aborted:
      return -1;
    case CTcpConnection::ReadStatus::Closed:
    case CTcpConnection::ReadStatus::TooLong:
      // A server that hangs up mid-reply or floods one line.
      AppendLog(::GetString(3128) + "\r\n");
      return -1;
  }
  return -1;
}

int CDdb::SendString(const std::string& text, bool appendCrLf) {
  // A protocol line carries one line whatever its parts hold: nothing in it can end it early.
  return m_connection.Send(appendCrLf ? plym::CleanText(text) + "\r\n" : text) ? 0 : -1;
}

std::string CDdb::CreateHttpSendString(const std::string& command) const {
  const CDDBSite* site = Config().Sites().Active();
  std::string cmd = command;
  std::replace(cmd.begin(), cmd.end(), ' ', '+');
  return (site ? site->Path : std::string()) + "?cmd=" + cmd + "&hello=" + SplitEmail(Config().CDDDEmailAddress, "+") +
         "+mivu+" + ClientVersion() + "&proto=" + std::to_string(ProtocolLevel());
}

std::string CDdb::ProxyAuthorizationLine() const {
  // Proxy credentials go to the proxy only, never to a server reached directly.
  const CConfig& c = Config();
  if (!UsesProxy() || !c.CDBBUseAuthentication || c.ProxyUserName.empty() || c.GetProxyPassword().empty()) return "";
  return "Proxy-Authorization: Basic " + Base64Encode(c.ProxyUserName + ":" + c.GetProxyPassword());
}

int CDdb::SendCommand(const std::string& command, bool multiple) {
  PLYM_TRACE0(TraceModule::CDDB, "CDdb::SendCommand %s\n", command.c_str());
  if (!IsHttpSite()) {
    if (SendString(command, true) != 0) return -1;
  } else {
    CloseConnection();
    if (OpenConnection("", 0) != 0) return -1;
    const CDDBSite* site = Config().Sites().Active();
    std::string target = CreateHttpSendString(command);
    if (UsesProxy() && site) {
      std::string authority = site->Address;
      if (site->Port > 0 && site->Port != 80) authority += ":" + std::to_string(site->Port);
      target = "http://" + authority + target;
    }
    std::string request = plym::CleanText("GET " + target + " HTTP/1.0") + "\r\n";
    request += plym::CleanText("UserAgent:  Mivu/" + ClientVersion()) + "\r\n";
    std::string auth = ProxyAuthorizationLine();
    if (!auth.empty()) request += plym::CleanText(auth) + "\r\n";
    request += "\r\n";
    if (SendString(request, false) != 0) return -1;

    std::string status;
    if (GetString(status) != 0) return -1;
    if (!IsHttpOk(status)) {
      AppendLog(::GetString(3128) + status + "\r\n");
      return -1;
    }
    std::string header;
    for (int n = 0;; ++n) {
      if (GetString(header) != 0 || n > kMaxReplyLines) return -1;
      if (header.empty()) break;
      AppendLog(header + "\r\n");
    }
  }
  if (GetString(m_strLine) != 0) return -1;
  return InterpretResponse(m_strLine, multiple) ? 0 : -1;
}

int CDdb::ReadMatchList() {
  m_bInexactChosen = true;
  CMatchList list;
  std::string line;
  bool onlyTerminator = true;
  for (int n = 0;; ++n) {
    if (n > kMaxReplyLines || GetString(line) != 0) return -1;
    list.AddLine(plym::CleanText(line));
    if (!line.empty() && line[0] == '.') break;
    onlyTerminator = false;
  }
  if (onlyTerminator) return 0;
  int chosen = list.Choose();
  if (chosen < 0) return -1;
  StartDeadline();  // the time the user took to choose is not the server's
  m_strCategory = list.Matches()[size_t(chosen)].category;
  m_strReadDiscID = list.Matches()[size_t(chosen)].discId;
  return 0;
}

bool CDdb::InterpretResponse(const std::string& line, bool multiple) {
  int code = std::atoi(line.substr(0, 3).c_str());
  struct Row {
    int code, text;
    bool accept;
  };
  static const Row kRows[] = {{200, 3102, true},  {201, 3103, true},  {202, 3104, false}, {401, 3108, false},
                              {402, 3109, false}, {403, 3110, false}, {409, 3111, false}, {431, 3112, false},
                              {432, 3113, false}, {433, 3113, false}, {434, 3114, false}, {501, 3117, true},
                              {502, 3116, true}};
  if (code == 210 && !multiple) {
    AppendLog(::GetString(3105));
    return true;
  }
  if (code == 210 || code == 211) {
    AppendLog(::GetString(code == 210 ? 3106 : 3107));
    return ReadMatchList() == 0;
  }
  for (const Row& r : kRows)
    if (r.code == code) {
      AppendLog(::GetString(r.text));
      return r.accept;
    }
  AppendLog(::GetString(3115) + line);
  return false;
}

bool IsUsableCddbEmail(const std::string& address) {
  const size_t at = address.find('@');
  return at != std::string::npos && at != 0;
}

bool CDdb::SendHello() {
  SetStatus(::GetString(3146));
  const std::string email = Config().CDDDEmailAddress;
  if (!IsUsableCddbEmail(email)) {
    ReportMissingEmail(plym::IUserInterface::kEmailCannotAsk);
    return false;
  }
  if (IsHttpSite()) return true;
  return SendCommand("cddb hello " + SplitEmail(email, " ") + " mivu " + ClientVersion(), false) == 0;
}

bool CDdb::SendProto() {
  SetStatus(::GetString(3148));
  if (IsHttpSite()) return true;
  // Servers of every age are met: one that refuses the level ("501 Illegal protocol level") or
  // does not know it, or the command ("500 huh?"), is asked one level lower, down to level 1, the
  // level every session starts at; the lookup then goes on at the highest level accepted.
  for (int level = std::max(ProtocolLevel(), 1);; --level) {
    if (SendString("proto " + std::to_string(level), true) != 0 || GetString(m_strLine) != 0) return false;
    const int code = std::atoi(m_strLine.substr(0, 3).c_str());
    if (code != 500 && code != 501) return InterpretResponse(m_strLine, false);
    if (code == 501)
      InterpretResponse(m_strLine, false);  // "Illegal Protocol Level"
    else
      AppendLog(m_strLine + "\r\n");
    if (level == 1) return true;
  }
}

namespace {

// The next blank-separated word of `rest` (leading blanks skipped); false when there is none.
bool NextWord(std::string& rest, std::string& word) {
  size_t b = rest.find_first_not_of(' ');
  if (b == std::string::npos) return false;
  size_t e = rest.find(' ', b);
  word = rest.substr(b, e == std::string::npos ? std::string::npos : e - b);
  rest = e == std::string::npos ? std::string() : rest.substr(e + 1);
  return true;
}

constexpr size_t kMaxSiteDescription = 255;

// Host names and CGI paths travel inside request lines: printable ASCII without blanks only.
bool IsPrintableWord(const std::string& word) {
  if (word.empty()) return false;
  for (unsigned char c : word)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

}  // namespace

bool ParseCddbSiteLine(const std::string& line, CDDBSite& site) {
  site = CDDBSite();
  std::string rest = line, word, latitude, longitude;
  if (!NextWord(rest, site.Address) || !IsPrintableWord(site.Address) || !NextWord(rest, word)) return false;
  // Protocol level 3 and later name the protocol and the CGI path; older servers send the port first.
  const bool hasProtocol = word == "http" || word == "cddbp";
  if (hasProtocol) {
    site.Protocol = word == "http" ? 1 : 0;
    if (!NextWord(rest, word)) return false;
  }
  if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos) return false;
  site.Port = std::atoi(word.c_str());
  if (site.Port < 1 || site.Port > 65535) return false;
  site.Path = "-";
  if (hasProtocol && (!NextWord(rest, site.Path) || !IsPrintableWord(site.Path))) return false;
  if (!NextWord(rest, latitude) || !NextWord(rest, longitude)) return false;
  site.Location = plym::Trim(plym::Utf8Prefix(plym::CleanText(rest), kMaxSiteDescription));
  site.Editable = 0;
  return true;
}

bool CDdb::GetRemoteSites(CDDBSiteList& sites) {
  if (SendCommand("sites", false) != 0) return false;
  CDDBSiteList fresh;
  fresh.SetDefaultSites();
  std::string line;
  for (int n = 0;; ++n) {
    if (n > kMaxReplyLines) {
      AppendLog(::GetString(3128) + "\r\n");
      return false;
    }
    if (GetString(line) != 0) return false;
    if (!line.empty() && line[0] == '.') break;
    CDDBSite site;
    if (!ParseCddbSiteLine(line, site)) {
      AppendLog(::GetString(3128) + ": " + plym::CleanText(line) + "\r\n");
      return false;
    }
    fresh.Add(site);
    AppendLog(site.Location + "\r\n");
  }
  fresh.SetActive(0);
  sites = fresh;
  return true;
}

bool CDdb::HaveEmailAddress() {
  // Asked before the connection opens and the time-out runs: the user may take a while to answer.
  if (IsUsableCddbEmail(Config().CDDDEmailAddress)) return true;
  const int answer = plym::UI().AskEmailAddress();
  if (IsUsableCddbEmail(Config().CDDDEmailAddress)) return true;
  ReportMissingEmail(answer);
  return false;
}

void CDdb::ReportMissingEmail(int answer) {
  if (answer == plym::IUserInterface::kEmailCannotAsk)
    plym::UI().ShowMessage(::GetString(3100), plym::MessageKind::Error);
  else if (answer == plym::IUserInterface::kEmailDeclined)
    AppendLog(::GetString(3100) + "\r\n");
  // kEmailExplained: the front end has told the user what to do.
}

int CDdb::QuerySites(CDDBSiteList& sites) {
  if (!HaveEmailAddress()) return 0;
  StartDeadline();
  bool ok = OpenConnection("", 0) == 0;
  if (ok && !IsHttpSite()) {
    std::string greeting;
    ok = GetString(greeting) == 0 && InterpretResponse(greeting, false);
  }
  ok = ok && SendHello() && GetRemoteSites(sites);
  CloseConnection();
  return ok ? 1 : 0;
}
