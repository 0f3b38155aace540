// Line-oriented text file reader and writer. The writer ends lines with CR LF or LF as configured;
// the reader splits at LF (and at the byte 0x1A) and leaves a CR before the LF in the line. Files are
// opened the safe way (core/AtomicFile): a FIFO or a device is never read, a link never written
// through, and LastError() says why a file was not opened.
#pragma once
#include <cstdio>
#include <string>

class CTextFile {
 public:
  enum Mode { kRead = 0, kWrite = 1, kAppend = 2 };
  enum From { kBegin = SEEK_SET, kCurrent = SEEK_CUR, kEnd = SEEK_END };

  CTextFile() = default;
  explicit CTextFile(bool crLf) : m_crLf(crLf) {}
  ~CTextFile() { Close(); }
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;

  bool Open(const std::string& name, int mode);
  const std::string& LastError() const { return m_error; }
  bool IsOpen() const { return m_file != nullptr; }
  // False only when the end of the file comes before any byte.
  bool ReadString(std::string& line);
  // The line and its line ending; false when the write failed.
  bool WriteString(const std::string& line);
  bool Seek(long offset, From from);
  long GetPosition() const;
  // False when buffered output could not be written (for example on a full disk).
  bool Close();
  void SetCrLf(bool crLf) { m_crLf = crLf; }

 private:
  FILE* m_file = nullptr;
  bool m_crLf = false;
  bool m_writeFailed = false;
  std::string m_error;
};
