/*
 * Runs a loopback TCP server. The constructor binds an ephemeral port and starts AcceptLoop, which
 * gives each accepted socket its own worker thread running the handler on a Connection. Connection
 * buffers received bytes for line and byte reads and keeps a full copy, which is stored as a
 * transcript when the worker ends. The destructor wakes the acceptor through a pipe and joins
 * every thread.
 */
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace plym::test {

// Waits up to timeoutMs for data, then appends one recv to both the read buffer and the
// transcript. A timeout, an error or the peer's close all return false.
bool LoopbackServer::Connection::Fill(int timeoutMs) {
  pollfd p{m_fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  ssize_t n = recv(m_fd, buf, sizeof buf, 0);
  if (n <= 0) return false;
  m_buffer.append(buf, size_t(n));
  m_received.append(buf, size_t(n));
  return true;
}

bool LoopbackServer::Connection::ReadLine(std::string& line, int timeoutMs) {
  for (;;) {
    size_t lf = m_buffer.find('\n');
    if (lf != std::string::npos) {
      line = m_buffer.substr(0, lf + 1);
      m_buffer.erase(0, lf + 1);
      return true;
    }
    if (!Fill(timeoutMs)) return false;
  }
}

std::string LoopbackServer::Connection::ReadBytes(size_t n, int timeoutMs) {
  while (m_buffer.size() < n && Fill(timeoutMs)) {
  }
  std::string out = m_buffer.substr(0, n);
  m_buffer.erase(0, out.size());
  return out;
}

std::string LoopbackServer::Connection::ReadUntilClose(int timeoutMs) {
  while (Fill(timeoutMs)) {
  }
  std::string out;
  out.swap(m_buffer);
  return out;
}

bool LoopbackServer::Connection::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

LoopbackServer::LoopbackServer(Handler handler) : m_handler(std::move(handler)) {
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 from the zeroed address lets the system pick; getsockname then reads back the port it
  // chose.
  socklen_t len = sizeof addr;
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(m_listen, 16) != 0 ||
      getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || pipe2(m_wake, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  m_port = ntohs(addr.sin_port);
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  // One byte on the wake pipe makes AcceptLoop return. Only after it is joined can no new workers
  // be added, so the swap below takes them all.
  ssize_t ignored = write(m_wake[1], "x", 1);
  (void)ignored;
  m_acceptor.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(m_mutex);
    workers.swap(m_workers);
  }
  for (auto& t : workers) t.join();
  close(m_listen);
  close(m_wake[0]);
  close(m_wake[1]);
}

void LoopbackServer::AcceptLoop() {
  for (;;) {
    pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    // The wake pipe wins even when a connection is also pending.
    if (p[1].revents) return;
    int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(m_mutex);
    m_workers.emplace_back([this, fd] {
      Connection c(fd);
      m_handler(c);
      close(fd);
      std::lock_guard lock(m_mutex);
      // The transcript is stored after close, so WaitForConnections counts only connections whose
      // handler has finished.
      m_transcripts.push_back(c.Received());
    });
  }
}

std::vector<std::string> LoopbackServer::Transcripts() {
  std::lock_guard lock(m_mutex);
  return m_transcripts;
}

bool LoopbackServer::WaitForConnections(size_t n) {
  for (int i = 0; i < 1000; ++i) {
    {
      std::lock_guard lock(m_mutex);
      if (m_transcripts.size() >= n) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace plym::test
