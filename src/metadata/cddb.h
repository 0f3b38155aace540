// The CDDB client: xmcd entries, the local store, the remote query over the CDDB line protocol or
// the HTTP gateway (optionally through a proxy), submission and the batch queue.
//
// One CDdb object serves one operation on one album record and is then destroyed. Remote
// operations report progress to an ILookupProgress (none: no reports) and end promptly when their
// cancel token fires. Results follow the protocol layer's convention: 0 / -1 per command, true /
// false or 1 / 0 per operation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "metadata/LookupWorker.h"
#include "metadata/TcpConnection.h"

class CDInfo;
class CTextFile;
class CDDBSiteList;
struct CDDBSite;

// Where users of the CDDB and MusicBrainz services can reach the program's makers.
inline constexpr const char* kProgramContact = "submissions@plym-audio-cd-ripper.invalid";

// The eleven CDDB categories and the genre shown for each, index by index; the order is the
// local store's search order.
inline constexpr int kCddbCategoryCount = 11;
extern const char* const kCddbCategories[kCddbCategoryCount];
extern const char* const kCddbCategoryGenres[kCddbCategoryCount];
// True for an address the CDDB hello can carry: an at sign after its first character.
bool IsUsableCddbEmail(const std::string& address);

// True for an HTTP status line with code 200 ("HTTP/" and "200" at position 9).
bool IsHttpOk(const std::string& statusLine);

// One line of a "sites" reply, "host [protocol] port [path] latitude longitude description";
// false when it is not one (a host or path that could not travel in a request line included).
bool ParseCddbSiteLine(const std::string& line, CDDBSite& site);

// Index of a category (exact, case-sensitive), or -1. Only these names ever become folder names.
int CddbCategoryIndex(const std::string& category);

class CDdb {
 public:
  // Size caps for what a server sends (a line is capped by the connection).
  static constexpr size_t kMaxEntryBytes = 256 * 1024;
  static constexpr int kMaxReplyLines = 4096;

  explicit CDdb(CDInfo* info, ILookupProgress* progress = nullptr, CCancelToken* cancel = nullptr);
  ~CDdb();
  CDdb(const CDdb&) = delete;
  CDdb& operator=(const CDdb&) = delete;

  // ---- xmcd entries ----
  bool WriteEntry(const std::string& fileName, bool windowsFormat, bool crLf);
  static void WriteKeyValue(CTextFile& file, const std::string& key, const std::string& value);
  bool ParseEntry(const std::string& text);
  void SetCategory(const std::string& category);
  // Genre "Unknown", no year, the category, then the entry's values.
  void LoadEntry(const std::string& text, const std::string& category);

  // ---- local store ----
  long SearchEntry(std::string& fileName, std::string& category);
  bool QueryLocal();
  bool WriteLocalEntry();
  bool RemoveEntry(const std::string& fileName);
  std::string GenerateFileName(const std::string& category);
  std::string GetWindowCDDBFileName(const std::string& category);
  static std::string GetCategoryDir(int index);
  bool CheckFrameOffsets(CTextFile& file);

  // ---- remote protocol ----
  int OpenConnection(const std::string& host, int port);
  void CloseConnection();
  int GetString(std::string& line);
  int SendCommand(const std::string& command, bool multiple);
  bool InterpretResponse(const std::string& line, bool multiple);
  std::string CreateHttpSendString(const std::string& command) const;
  bool SendHello();
  // True when the settings hold a usable e-mail address; without one the front end may ask for
  // one (and store it) now, before a connection opens, instead of the lookup failing. False (and
  // the missing address reported as the front end's answer asks) when there is still none.
  bool HaveEmailAddress();
  void ReportMissingEmail(int answer);
  bool SendProto();
  bool SendQuery();
  int QueryRemote();
  // The site list the server sends, after the two built-in sites, into `sites`; `sites` is left
  // alone when the request fails or a line is not a site (the log says which).
  bool GetRemoteSites(CDDBSiteList& sites);
  int QuerySites(CDDBSiteList& sites);
  int SendString(const std::string& text, bool appendCrLf);

  // ---- submission and batch queue ----
  // A test submission (the service checks the entry but does not keep it) when `testRun` is set
  // or the settings ask for one (section "Debug", key "SubmitTestMode").
  int SubmitEntry(bool testRun = false);
  int StoreToCDDBBatch(const std::string& line);
  int RemoveFromCDDBBatch(const std::string& line);
  int AddRemoveQueryBatch(bool add);
  std::string BatchLine() const;
  static std::string BatchFileName();
  static std::string SubmitFileName();

  // The protocol level (section "Debug", key "CDDBProtoLevel"), read when a CDdb is built.
  static int ProtocolLevel();
  static void RefreshProtocolLevel();
  // The program version as sent to servers: blanks removed.
  static std::string ClientVersion();
  const std::string& DiscIdText() const { return m_strDiscID; }
  const std::string& CategoryToRead() const { return m_strCategory; }
  const std::string& CurrentLine() const { return m_strLine; }

 private:
  void SetStatus(const std::string& text);
  // The whole exchange from here on ends within the configured time-out plus one second.
  void StartDeadline();
  void AppendLog(const std::string& text);
  bool IsHttpSite() const;
  bool UsesProxy() const;
  std::string ProxyAuthorizationLine() const;
  int ReadMatchList();
  long SearchEntryInFiles(const std::string& fileName, bool unixFormat);
  bool ReadToDot(std::string& text, bool logLines);
  bool SmtpConnect(const std::string& server, int port);
  bool SmtpCommand(const std::string& text, const std::string& code);
  int SendStringQuotedPrintable(const std::string& text);
  int SubmitViaHttp(const std::string& category, bool testMode);
  int SubmitViaMail(const std::string& category, bool testMode);
  int ReadSubmitReply();

  CDInfo* m_info;
  ILookupProgress* m_progress;
  CCancelToken* m_cancel;
  CTcpConnection m_connection;
  CCancelRegistration m_registration;
  std::string m_strDiscID;    // the disc's own ID text, "%08lx"
  std::string m_strLine;      // the current reply line
  std::string m_strCategory;  // category and disc ID to read
  std::string m_strReadDiscID;
  bool m_bInexactChosen = false;
  bool m_bFirstConnection = true;
  bool m_bOverHttp = false;   // the open connection carries the HTTP gateway (or its proxy)
};
