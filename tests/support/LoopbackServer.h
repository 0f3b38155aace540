// A TCP server on 127.0.0.1 for protocol tests: every accepted connection is served by the test's
// handler on its own thread, and every byte the client sent is kept for the test to check.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plym::test {

class LoopbackServer {
 public:
  class Connection {
   public:
    explicit Connection(int fd) : m_fd(fd) {}
    // One line including its CR LF or LF; false on close or after `timeoutMs` of silence.
    bool ReadLine(std::string& line, int timeoutMs = 5000);
    // Exactly n bytes (fewer when the peer closes or goes silent).
    std::string ReadBytes(size_t n, int timeoutMs = 5000);
    // Everything until the client closes (or stays silent for `timeoutMs`).
    std::string ReadUntilClose(int timeoutMs = 5000);
    // False once the peer has gone (a dripping server stops then).
    bool Send(const std::string& bytes);
    // Every byte received on this connection so far.
    const std::string& Received() const { return m_received; }

   private:
    bool Fill(int timeoutMs);
    int m_fd;
    std::string m_buffer, m_received;
  };
  using Handler = std::function<void(Connection&)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return m_port; }
  // The bytes each finished connection received, in the order the connections ended.
  std::vector<std::string> Transcripts();
  // Waits (up to 10 s) until n connections have ended; false otherwise.
  bool WaitForConnections(size_t n);

 private:
  void AcceptLoop();
  Handler m_handler;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  int m_port = 0;
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::vector<std::thread> m_workers;
  std::vector<std::string> m_transcripts;
};

}  // namespace plym::test
