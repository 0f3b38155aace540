/*
 * Sends album and track events to the status server as text messages over one CTcpConnection.
 * Every public method takes m_mutex, and the Locked helpers expect it to be held. A failed send,
 * including one made while not connected, is only traced, so reporting never stops the caller.
 * CStatusReporterSession calls Connect and Disconnect around a scope when UseStatusServer is set.
 */
#include "metadata/StatusReporter.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/Config.h"
#include "core/TextClean.h"
#include "core/Trace.h"
#include "core/UserInterface.h"

namespace {
constexpr int kConnectTimeoutSeconds = 10;
}  // namespace

// A reporter that is still connected at destruction sends Disconnect first, so the server sees the
// session end.
CStatusReporter::~CStatusReporter() {
  std::lock_guard lock(m_mutex);
  if (m_connected) {
    PLYM_TRACE0(TraceModule::StatusReporter, "CStatusReporter: unexpected destruction!\n");
    SendLocked(FormatMessage("Disconnect", {}));
  }
  CloseLocked();
}

// Example: "TrackStart" with {"Name", "X"} and {"Number", "3"} gives "TrackStart\r\nName:
// X\r\nNumber: 3\r\n\r\n". Values pass through plym::CleanText first.
std::string CStatusReporter::FormatMessage(const std::string& event,
                                           std::initializer_list<std::pair<const char*, std::string>> fields) {
  std::string m = event + "\r\n";
  for (auto& [name, value] : fields) m += std::string(name) + ": " + plym::CleanText(value) + "\r\n";
  return m + "\r\n";
}

bool CStatusReporter::Connect() {
  std::lock_guard lock(m_mutex);
  // Closes any earlier connection, so a second Connect starts a new one.
  CloseLocked();
  // Zeroed and one byte longer than gethostname may fill, so the name stays terminated. When the
  // call fails, the message is shown and the connection still proceeds.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0)
    plym::UI().ShowMessage("Failed to get local host name!(CStatusReporter:Connect)", plym::MessageKind::Error);
  m_hostName = name;

  std::string reason;
  const std::string host = Config().StatusServer;
  if (!m_connection.Connect(host, Config().StatusServerPort, kConnectTimeoutSeconds, reason)) {
    PLYM_TRACE0(TraceModule::StatusReporter, "Failed to connect to host: %s\n", reason.c_str());
    plym::UI().ShowMessage("Failed to connect to status server!(CStatusReporter:Connect)", plym::MessageKind::Error);
    return false;
  }
  m_connected = true;
  SendLocked(FormatMessage("Connect", {{"Hostname", m_hostName}}));
  return true;
}

void CStatusReporter::Disconnect() {
  std::lock_guard lock(m_mutex);
  // Sent even when not connected; the failed send is then only traced.
  SendLocked(FormatMessage("Disconnect", {}));
  CloseLocked();
}

bool CStatusReporter::IsConnected() const {
  std::lock_guard lock(m_mutex);
  return m_connected;
}

void CStatusReporter::AlbumStart(const std::string& artist, const std::string& album, int tracks) {
  std::lock_guard lock(m_mutex);
  m_artist = artist;
  m_album = album;
  m_tracks = tracks;
  SendLocked(FormatMessage("AlbumStart", {{"Artist", m_artist}, {"Album", m_album}, {"Tracks", std::to_string(m_tracks)}}));
}

void CStatusReporter::AlbumFinish(int result, int reason) {
  std::lock_guard lock(m_mutex);
  // Reason wins over result: reason 2 with result 1 gives "Cancelled", and reason 0 with result 1
  // gives "Aborted".
  const char* completion = reason != 0 ? "Cancelled" : result != 0 ? "Aborted" : "OK";
  SendLocked(FormatMessage("AlbumFinish", {{"Completion", completion}}));
  m_artist.clear();
  m_album.clear();
  m_tracks = 0;
}

void CStatusReporter::TrackStart(const std::string& name, int number) {
  std::lock_guard lock(m_mutex);
  m_trackName = name;
  m_trackNumber = number;
  SendLocked(FormatMessage("TrackStart", {{"Name", m_trackName}, {"Number", std::to_string(m_trackNumber)}}));
}

// Only the jitter error count is reported; result and reason are ignored.
void CStatusReporter::TrackFinish(int, int, int jitterErrors) {
  std::lock_guard lock(m_mutex);
  SendLocked(FormatMessage("TrackFinish", {{"JitterErrors", std::to_string(jitterErrors)}}));
  m_trackName.clear();
  m_trackNumber = 0;
}

void CStatusReporter::SendLocked(const std::string& bytes) {
  // Not connected: the event is lost, as with any other failed send.
  if (!m_connection.Send(bytes))
    PLYM_TRACE0(TraceModule::StatusReporter, "Failed to send string: %s\n",
                m_connection.IsOpen() ? std::strerror(errno) : "not connected");
}

void CStatusReporter::CloseLocked() {
  m_connection.Close();
  m_connected = false;
}

CStatusReporter& StatusReporter() {
  // A function-local static, constructed on first use.
  static CStatusReporter reporter;
  return reporter;
}

// The destructor's Disconnect runs whenever the setting was on, even if Connect failed; its send
// then fails and is only traced.
CStatusReporterSession::CStatusReporterSession() : m_active(Config().UseStatusServer != 0) {
  if (m_active) StatusReporter().Connect();
}

CStatusReporterSession::~CStatusReporterSession() {
  if (m_active) StatusReporter().Disconnect();
}
