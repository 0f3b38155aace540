// One blocking TCP client connection with line reads that give up after an idle time-out.
//
// Reads poll the socket, so a server that never answers costs the configured time and no more,
// and Abort() (callable from any thread) wakes a blocked read or connect at once.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

class CTcpConnection {
 public:
  // Longest line accepted from a peer; longer lines fail the read (a server sending garbage).
  static constexpr size_t kMaxLine = 16 * 1024;

  enum class ReadStatus { Ok, TimedOut, Closed, TooLong, Aborted };

  CTcpConnection() = default;
  ~CTcpConnection();
  CTcpConnection(const CTcpConnection&) = delete;
  CTcpConnection& operator=(const CTcpConnection&) = delete;

  // Resolves `host` and connects (within `timeoutSeconds`, at least a few seconds). On failure
  // `reason` gets the system's text for the error.
  bool Connect(const std::string& host, int port, int timeoutSeconds, std::string& reason);
  // Sends all bytes; false when the connection is gone.
  bool Send(const std::string& bytes);
  // Reads up to LF; CR bytes are dropped. Gives up when the socket stayed idle for
  // `timeoutSeconds` in all (0: at once, before looking at the socket). A peer that closes after a
  // last unterminated line still delivers that line.
  ReadStatus ReadLine(std::string& line, int timeoutSeconds);
  void Close();
  bool IsOpen() const;

  // The end of the whole exchange: every later connect, send and read gives up by then, however
  // the peer paces its bytes (a server dripping a line every second never outlasts it).
  void SetDeadline(std::chrono::steady_clock::time_point deadline) { m_deadline = deadline; }

  // Thread-safe: makes the current and every later operation fail promptly.
  void Abort();
  bool IsAborted() const { return m_aborted; }

 private:
  int Fd() const;
  // `ms` shortened to what is left before the deadline (0 once it has passed).
  long WithinDeadline(long ms) const;

  mutable std::mutex m_mutex;  // guards m_fd against Abort from another thread
  int m_fd = -1;
  std::atomic<bool> m_aborted{false};
  std::string m_pending;  // bytes received but not yet returned
  std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
};

// A cancel flag that also aborts the connections registered with it, so that cancelling a lookup
// ends its worker promptly instead of leaving it blocked in a read.
class CCancelToken {
 public:
  void Cancel();
  bool IsCancelled() const { return m_cancelled; }
  // The flag itself, for transfers that poll it (HttpGet).
  const std::atomic<bool>* Flag() const { return &m_cancelled; }
  void Register(CTcpConnection* connection);
  void Unregister(CTcpConnection* connection);

 private:
  std::atomic<bool> m_cancelled{false};
  std::mutex m_mutex;
  CTcpConnection* m_connections[8] = {};
};

// Registers a connection with a token (which may be null) for the scope's lifetime.
class CCancelRegistration {
 public:
  CCancelRegistration(CCancelToken* token, CTcpConnection& connection) : m_token(token), m_connection(connection) {
    if (m_token) m_token->Register(&m_connection);
  }
  ~CCancelRegistration() {
    if (m_token) m_token->Unregister(&m_connection);
  }
  CCancelRegistration(const CCancelRegistration&) = delete;
  CCancelRegistration& operator=(const CCancelRegistration&) = delete;

 private:
  CCancelToken* m_token;
  CTcpConnection& m_connection;
};
