/*
 * A TCP client on a non-blocking socket whose waits all use poll, capped by the optional deadline
 * m_deadline and ended early by Abort. m_mutex guards only m_fd, so Abort can shut the socket down
 * from another thread while the owner is blocked in poll or recv; closing stays with the owner.
 * ReadLine keeps bytes past a line in m_pending for the next call. CCancelToken records
 * connections in fixed slots and aborts all of them on Cancel.
 */
#include "metadata/TcpConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Shorter connect time-outs are raised to this.
constexpr int kMinConnectSeconds = 5;

std::string ErrnoText(int err) { return std::strerror(err); }

// Connects a non-blocking socket within the time-out; 0 or an errno value.
int ConnectWithin(int fd, const sockaddr* addr, socklen_t len, int timeoutMs) {
  if (connect(fd, addr, len) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  // POLLOUT on a connecting socket means the attempt has ended; SO_ERROR then tells success (0)
  // from failure.
  int n = poll(&p, 1, timeoutMs);
  if (n == 0) return ETIMEDOUT;
  if (n < 0) return errno;
  int err = 0;
  socklen_t errLen = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0) return errno;
  return err;
}

}  // namespace

CTcpConnection::~CTcpConnection() { Close(); }

int CTcpConnection::Fd() const {
  std::lock_guard lock(m_mutex);
  return m_fd;
}

bool CTcpConnection::IsOpen() const { return Fd() >= 0; }

long CTcpConnection::WithinDeadline(long ms) const {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  // Without a deadline, the requested wait is returned unchanged.
  if (m_deadline == steady_clock::time_point::max()) return ms;
  if (now >= m_deadline) return 0;
  // The +1 keeps truncation from ending a wait just short of the deadline: with 300.6 ms left and
  // ms of 1000, the result is 301.
  return std::min(ms, long(duration_cast<milliseconds>(m_deadline - now).count()) + 1);
}

bool CTcpConnection::Connect(const std::string& host, int port, int timeoutSeconds, std::string& reason) {
  Close();
  // m_aborted is never cleared here, so a connection that was once aborted refuses every later
  // Connect.
  if (m_aborted) {
    reason = ErrnoText(ECANCELED);
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    reason = gai_strerror(rc);
    return false;
  }
  // For example, a time-out of 2 seconds becomes 5000 ms, then is shortened to what the deadline
  // leaves. Each address gets the full amount.
  const int timeoutMs = int(WithinDeadline(1000L * std::max(timeoutSeconds, kMinConnectSeconds)));
  if (timeoutMs <= 0) {
    freeaddrinfo(list);
    reason = ErrnoText(ETIMEDOUT);
    return false;
  }
  // Reported when the lookup gave no address to try.
  int err = ECONNREFUSED;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    {
      std::lock_guard lock(m_mutex);
      // Published before connecting, so Abort can shut down a socket still waiting in
      // ConnectWithin.
      m_fd = fd;
    }
    // Checked after publishing, to catch an Abort that came before m_fd was set.
    if (m_aborted) {
      err = ECANCELED;
      Close();
      break;
    }
    err = ConnectWithin(fd, ai->ai_addr, ai->ai_addrlen, timeoutMs);
    if (err == 0 && !m_aborted) {
      int one = 1, rcvbuf = 32768;
      setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
      freeaddrinfo(list);
      return true;
    }
    // A failed or aborted attempt closes this socket. The loop then tries the next address, where
    // the abort check ends it if aborted.
    if (m_aborted) err = ECANCELED;
    Close();
  }
  freeaddrinfo(list);
  reason = ErrnoText(err);
  return false;
}

bool CTcpConnection::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    int fd = Fd();
    if (fd < 0 || m_aborted || WithinDeadline(1) <= 0) return false;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a partial send
    // loops for the rest.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      // Waits for room for up to one second or until the deadline. A timed-out poll just loops
      // back to the abort and deadline checks.
      if (poll(&p, 1, int(WithinDeadline(1000))) < 0 && errno != EINTR) return false;
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

CTcpConnection::ReadStatus CTcpConnection::ReadLine(std::string& line, int timeoutSeconds) {
  using Clock = std::chrono::steady_clock;
  line.clear();
  // The budget covers the whole call and is not refilled when bytes arrive. A time-out of 0 or
  // less times out at once unless a full line is already buffered.
  long idleBudgetMs = timeoutSeconds > 0 ? long(timeoutSeconds) * 1000 : 0;
  for (;;) {
    size_t lf = m_pending.find('\n');
    if (lf != std::string::npos) {
      // Every CR before the LF is dropped, not only a final one.
      for (size_t i = 0; i < lf; ++i)
        if (m_pending[i] != '\r') line += m_pending[i];
      m_pending.erase(0, lf + 1);
      // The line is consumed even when it is too long, so the next call starts after it.
      return line.size() > kMaxLine ? ReadStatus::TooLong : ReadStatus::Ok;
    }
    // Over kMaxLine bytes with no LF yet: the caller gets TooLong and the bytes stay buffered.
    if (m_pending.size() > kMaxLine) return ReadStatus::TooLong;
    if (m_aborted) return ReadStatus::Aborted;
    const long waitMs = WithinDeadline(idleBudgetMs);
    if (waitMs <= 0) return ReadStatus::TimedOut;
    int fd = Fd();
    if (fd < 0) return ReadStatus::Closed;
    pollfd p{fd, POLLIN, 0};
    auto start = Clock::now();
    int n = poll(&p, 1, int(waitMs));
    // Time spent in poll is charged to the budget, including interrupted waits.
    idleBudgetMs -= long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    if (n < 0 && errno != EINTR) return ReadStatus::Closed;
    if (n <= 0) continue;
    if (m_aborted) return ReadStatus::Aborted;
    char buf[4096];
    ssize_t got = recv(fd, buf, sizeof buf, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    // End of stream or a hard error: buffered bytes without a final LF come back as a last line,
    // and the next call reports Closed.
    if (got <= 0) {
      if (m_aborted) return ReadStatus::Aborted;
      if (m_pending.empty()) return ReadStatus::Closed;
      for (char c : m_pending)
        if (c != '\r') line += c;
      m_pending.clear();
      return ReadStatus::Ok;
    }
    m_pending.append(buf, size_t(got));
  }
}

void CTcpConnection::Close() {
  std::lock_guard lock(m_mutex);
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  // Buffered bytes belong to the old socket, so they are discarded with it.
  m_pending.clear();
}

void CTcpConnection::Abort() {
  // Shutdown rather than close wakes a blocked poll or recv while leaving m_fd valid for the owner
  // to close.
  m_aborted = true;
  std::lock_guard lock(m_mutex);
  if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
}

void CCancelToken::Cancel() {
  m_cancelled = true;
  std::lock_guard lock(m_mutex);
  for (auto* c : m_connections)
    if (c) c->Abort();
}

void CCancelToken::Register(CTcpConnection* connection) {
  std::lock_guard lock(m_mutex);
  // A connection registered after Cancel is aborted at once.
  if (m_cancelled) connection->Abort();
  // Takes the first empty slot; Unregister empties it again.
  for (auto*& c : m_connections)
    if (!c) {
      c = connection;
      return;
    }
}

void CCancelToken::Unregister(CTcpConnection* connection) {
  std::lock_guard lock(m_mutex);
  for (auto*& c : m_connections)
    if (c == connection) c = nullptr;
}
