// Submission of the album as an xmcd entry: an HTTP POST to the submission gateway, or an e-mail
// with a quoted-printable body over SMTP.
#include <netdb.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/TextUtil.h"
#include "core/UserInterface.h"
#include "disc/CDInfo.h"
#include "disc/CDTextPacks.h"
#include "metadata/TextEncodings.h"
#include "metadata/cddb.h"

namespace {

// The path POSTed on the submission gateway; through a proxy it is joined to host and port into an
// absolute URL.
constexpr const char* kSubmitPath = "/~cddb/submit.cgi";
constexpr const char* kTestSubmitAddress = "test-submit@gnudb.org";
// SmtpCommand sends this value as it is plus "\r\n", so the wire carries CRLF, dot, CRLF, which
// ends the SMTP DATA section.
const std::string kEndOfData = "\r\n.";

// "host" or "host:port"; the port defaults to `defaultPort`.
void SplitHostPort(const std::string& text, int defaultPort, std::string& host, int& port) {
  host = plym::Trim(text);
  port = defaultPort;
  size_t colon = host.rfind(':');
  // Only a single colon with something after it splits: "smtp:587" gives host "smtp" and port 587,
  // while a text with two colons stays whole with the default port.
  if (colon != std::string::npos && host.find(':') == colon && colon + 1 < host.size()) {
    port = std::atoi(host.c_str() + colon + 1);
    host.resize(colon);
  }
}

// Both the declared charset headers and WriteSubmitFile use this, so the bytes sent match the set
// they are declared in.
std::string Charset() { return CDdb::ProtocolLevel() == 6 ? "utf-8" : "iso-8859-1"; }

// SUBMIT.TXT for the record, in the character set the submission declares; its bytes in `body`.
bool WriteSubmitFile(CDdb& cddb, std::string& body) {
  const std::string file = CDdb::SubmitFileName();
  // WriteEntry opens its file for appending, so an old SUBMIT.TXT would otherwise stay in front of
  // the new entry.
  std::remove(file.c_str());
  // Written with CRLF endings and without a "#FILENAME=" line; the file is then read back as the
  // body.
  if (!cddb.WriteEntry(file, false, true) || !plym::ReadWholeFile(file, body)) return false;
  if (Charset() == "utf-8") return true;
  // Below level 6 both the body and the file are converted, so what is sent and what is kept on
  // disk agree.
  body = Utf8ToLatin1(body);
  return plym::WriteFileAtomically(file, body);
}

std::string OfficialHostName() {
  // The zeroed buffer and the size minus one keep the name terminated even when it is cut short.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  addrinfo hints{};
  // Any failure gives an empty name, so the HELO line then carries no host name.
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0) return "";
  std::string official = list->ai_canonname ? list->ai_canonname : "";
  freeaddrinfo(list);
  return official;
}

}  // namespace

std::string CDdb::SubmitFileName() { return Config().GetCDDBPath() + "SUBMIT.TXT"; }

int CDdb::SubmitEntry(bool testRun) {
  CDInfo& info = *m_info;
  const std::string category = info.GetCDDBCat();
  // The local copy is saved with the old submitted-via and revision; ReadSubmitReply saves it
  // again after an accepted HTTP submission.
  WriteLocalEntry();
  info.SetSubmittedVia("Mivu " + ClientVersion());
  // The raised revision is what WriteSubmitFile puts into the submitted entry.
  info.SetRevision(info.GetRevision() + 1);
  const bool testMode = testRun || Config().Ini().GetValue("Debug", "SubmitTestMode", 0) != 0;
  StartDeadline();
  // CDDBSubmitVia 0 selects e-mail; any other value selects HTTP.
  return Config().CDDBSubmitVia == 0 ? SubmitViaMail(category, testMode) : SubmitViaHttp(category, testMode);
}

int CDdb::SubmitViaHttp(const std::string& category, bool testMode) {
  std::string host;
  int port;
  SplitHostPort(Config().CDDBHSubmitAddr, 80, host, port);
  if (OpenConnection(host, port) != 0) return 0;
  char discId[16];
  std::snprintf(discId, sizeof discId, "%08lx", static_cast<unsigned long>(m_info->GetDiscID()));
  std::vector<std::string> head;
  // A proxy needs the absolute URL in the request line; a direct connection takes only the path.
  if (UsesProxy())
    head.push_back("POST http://" + host + ":" + std::to_string(port) + kSubmitPath + " HTTP/1.0");
  else
    head.push_back(std::string("POST ") + kSubmitPath + " HTTP/1.0");
  head.push_back("UserAgent:  Mivu/" + ClientVersion());
  // An empty line means no proxy authorization header is sent.
  std::string auth = ProxyAuthorizationLine();
  if (!auth.empty()) head.push_back(auth);
  head.push_back("Category: " + category);
  head.push_back(std::string("Discid: ") + discId);
  head.push_back("User-Email: " + Config().CDDDEmailAddress);
  head.push_back(std::string("Submit-Mode: ") + (testMode ? "test" : "submit"));
  head.push_back("Content-Type: text/plain; charset=" + Charset());
  head.push_back("Charset: " + Charset());
  head.push_back(std::string("X-Cddbd-Note: Submission problems?  E-mail ") + kProgramContact);
  for (const std::string& line : head)
    if (SendString(line, true) != 0) return 0;

  std::string body;
  // The body is written only after the headers are sent; its size then gives the Content-Length.
  if (!WriteSubmitFile(*this, body)) return 0;
  const std::string length = "Content-Length: " + std::to_string(body.size());
  AppendLog(length + "\r\n");
  // The empty line ends the header block.
  if (SendString(length, true) != 0 || SendString("", true) != 0) return 0;
  // The body is cut at the CRLF endings it was written with; each line goes out with CRLF added
  // back.
  for (size_t start = 0; start < body.size();) {
    size_t end = body.find("\r\n", start);
    std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? body.size() : end + 2;
    if (line.empty()) continue;
    // The entry was written from the clean record, in the declared character set (Latin-1 below
    // level 6), so it goes out as it is.
    if (!m_connection.Send(line + "\r\n")) return 0;
    AppendLog(line + "\r\n");
  }
  return ReadSubmitReply();
}

// Reads the HTTP status line, the headers up to the blank line, then the first body line. A non-OK
// HTTP status is only logged; success depends on that body line starting with "200 OK".
int CDdb::ReadSubmitReply() {
  std::string line;
  if (GetString(line) != 0) return 0;
  if (!IsHttpOk(line)) AppendLog(::GetString(3128) + line + "\r\n");
  for (int n = 0;; ++n) {
    // More than kMaxReplyLines header lines, or a failed read, ends the reply as a failure.
    if (GetString(line) != 0 || n > kMaxReplyLines) return 0;
    if (line.empty()) break;
    AppendLog(line + "\r\n");
  }
  if (GetString(line) != 0) return 0;
  if (line.empty()) {
    AppendLog(::GetString(3128) + "\r\n");
    return 0;
  }
  if (line.rfind("200 OK", 0) != 0) {
    AppendLog(::GetString(3128) + line + "\r\n");
    return 0;
  }
  AppendLog(line + "\r\n");
  CloseConnection();
  // Saves the local entry again, now holding the new submitted-via and the raised revision.
  WriteLocalEntry();
  return 1;
}

// ---- e-mail ----

bool CDdb::SmtpConnect(const std::string& server, int port) {
  std::string reason;
  if (!m_connection.Connect(server, port, Config().CDBBTimeOut, reason)) {
    AppendLog(::GetString(3118) + "\r\n" + reason + "\r\n");
    return false;
  }
  return true;
}

namespace {

// One SMTP reply; continuation lines ("250-...") are read through to the last line.
CTcpConnection::ReadStatus ReadSmtpReply(CTcpConnection& connection, std::string& reply, int timeout) {
  // A line whose fourth character is '-' is a continuation: after "250-SIZE" and "250 HELP", reply
  // holds "250 HELP". More than kMaxReplyLines lines gives TooLong.
  for (int n = 0; n < CDdb::kMaxReplyLines; ++n) {
    auto status = connection.ReadLine(reply, timeout);
    if (status != CTcpConnection::ReadStatus::Ok) return status;
    if (reply.size() < 4 || reply[3] != '-') return status;
  }
  return CTcpConnection::ReadStatus::TooLong;
}

}  // namespace

bool CDdb::SmtpCommand(const std::string& text, const std::string& code) {
  // Commands are single lines; only the end of the data is a line break and a dot by design.
  const bool sent = text == kEndOfData ? m_connection.Send(text + "\r\n") : SendString(text, true) == 0;
  if (!sent) {
    plym::UI().ShowMessage(::GetString(3153), plym::MessageKind::Error);
    return false;
  }
  std::string reply;
  if (ReadSmtpReply(m_connection, reply, Config().CDBBTimeOut) != CTcpConnection::ReadStatus::Ok) {
    plym::UI().ShowMessage(::GetString(3159), plym::MessageKind::Error);
    return false;
  }
  // The expected code is looked for anywhere in the last reply line.
  if (reply.find(code) == std::string::npos) {
    plym::UI().ShowMessage(::GetString(3128), plym::MessageKind::Error);
    return false;
  }
  return true;
}

int CDdb::SendStringQuotedPrintable(const std::string& text) {
  // The log receives each line before DotStuffed is applied, and only after that line was sent;
  // the first failed send stops with -1.
  for (const std::string& line : QuotedPrintableLines(text)) {
    if (SendString(DotStuffed(line), true) != 0) {
      AppendLog(::GetString(3153));
      return -1;
    }
    AppendLog(line + "\r\n");
  }
  return 0;
}

int CDdb::SubmitViaMail(const std::string& category, bool testMode) {
  char subject[64];
  // For example, category "rock" and ID 0x7d09a10b give "cddb rock 7d09a10b".
  std::snprintf(subject, sizeof subject, "cddb %s %08lx", category.c_str(), static_cast<unsigned long>(m_info->GetDiscID()));
  std::string body;
  // SUBMIT.TXT is written before the server and sender checks, so it is there even when no mail
  // goes out.
  if (!WriteSubmitFile(*this, body)) return 0;

  const std::string sender = Config().CDDDEmailAddress;
  // Test mode sends to the fixed test address instead of the configured one.
  const std::string recipient = testMode ? kTestSubmitAddress : Config().CDDBESubmitAddr;
  if (plym::Trim(Config().CDDBESubmitServer).empty()) {
    AppendLog(::GetString(3152));
    return 0;
  }
  // The only check on the sender is that it contains an '@'.
  if (sender.find('@') == std::string::npos) {
    AppendLog(::GetString(3100));
    return 0;
  }
  std::string server;
  int port;
  SplitHostPort(Config().CDDBESubmitServer, 25, server, port);

  const std::string helo = "HELO " + OfficialHostName();
  AppendLog(::GetString(3154));
  if (!SmtpConnect(server, port)) return 0;
  // Every failure after connecting logs, closes the connection and returns 0 through this.
  auto fail = [&] {
    AppendLog(::GetString(3128));
    CloseConnection();
    return 0;
  };
  std::string greeting;
  if (ReadSmtpReply(m_connection, greeting, Config().CDBBTimeOut) != CTcpConnection::ReadStatus::Ok) return fail();
  // The server's greeting must begin with 220.
  if (greeting.compare(0, 3, "220") != 0) {
    AppendLog(::GetString(3155));
    return fail();
  }
  const std::string from = "MAIL FROM: <" + sender + ">", to = "RCPT TO: <" + recipient + ">";
  AppendLog("\r\nSending " + helo);
  if (!SmtpCommand(helo, "250")) return fail();
  AppendLog("\r\nSending " + from);
  if (!SmtpCommand(from, "250")) return fail();
  AppendLog("\r\n" + ::GetString(3156) + " " + to);
  if (!SmtpCommand(to, "250")) return fail();
  AppendLog("\r\n" + ::GetString(3157));
  // 354 is the reply that invites the message text.
  if (!SmtpCommand("DATA", "354")) return fail();

  const std::string headers[] = {"From: <" + sender + ">", "To: <" + recipient + ">", std::string("Subject: ") + subject};
  for (const std::string& h : headers) {
    AppendLog("\r\n" + ::GetString(3156) + " " + h);
    if (SendString(h, true) != 0) return fail();
  }
  const std::string rest[] = {"X-Cddbd-Note: Sent by Mivu " + ClientVersion() + " - contact " + kProgramContact,
                              "Content-Type: text/plain; charset=" + Charset(), "MIME-Version: 1.0",
                              "Content-Transfer-Encoding: quoted-printable", ""};
  for (const std::string& h : rest)
    if (SendString(h, true) != 0) return fail();
  AppendLog(::GetString(3158));
  if (SendStringQuotedPrintable(body) != 0) return fail();
  // A 250 reply here means the server accepted the message.
  if (!SmtpCommand(kEndOfData, "250")) {
    AppendLog("\r\nInvalid response");
    return fail();
  }
  // The reply to QUIT is neither read nor checked.
  SendString("QUIT", true);
  CloseConnection();
  return 1;
}
