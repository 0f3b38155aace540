// Reports album and track progress to a status server: one TCP connection for the life of the
// program, short text messages, nothing read back.
//
// A message is the event name on its own line, then "Field: value" lines, then an empty line;
// every line ends with CR LF. Events reported while not connected are dropped.
#pragma once
#include <mutex>
#include <string>

#include "metadata/TcpConnection.h"

class CStatusReporter {
 public:
  CStatusReporter() = default;
  ~CStatusReporter();
  CStatusReporter(const CStatusReporter&) = delete;
  CStatusReporter& operator=(const CStatusReporter&) = delete;

  // Connects to StatusServer:StatusServerPort of the settings and sends "Connect". Shows a message
  // through the user interface and returns false when the server cannot be reached.
  bool Connect();
  // Sends "Disconnect" and closes the connection.
  void Disconnect();
  bool IsConnected() const;

  void AlbumStart(const std::string& artist, const std::string& album, int tracks);
  // Completion is "Cancelled" for a non-zero reason, else "Aborted" for a non-zero result, else "OK".
  void AlbumFinish(int result, int reason);
  void TrackStart(const std::string& name, int number);
  void TrackFinish(int result, int reason, int jitterErrors);

  // The bytes of one message (exposed for tests).
  static std::string FormatMessage(const std::string& event,
                                   std::initializer_list<std::pair<const char*, std::string>> fields);

 private:
  void SendLocked(const std::string& bytes);
  void CloseLocked();

  mutable std::mutex m_mutex;  // the ripping worker and the front end may both report
  CTcpConnection m_connection;
  bool m_connected = false;
  std::string m_hostName;
  std::string m_artist, m_album;
  int m_tracks = 0;
  std::string m_trackName;
  int m_trackNumber = 0;
};

// The process-wide reporter.
CStatusReporter& StatusReporter();

// The reporter's connection for the life of a front end's session, as the application's start-up
// and shutdown hold it: connected when UseStatusServer is set, disconnected at the end.
class CStatusReporterSession {
 public:
  CStatusReporterSession();
  ~CStatusReporterSession();
  CStatusReporterSession(const CStatusReporterSession&) = delete;
  CStatusReporterSession& operator=(const CStatusReporterSession&) = delete;

 private:
  bool m_active;
};
