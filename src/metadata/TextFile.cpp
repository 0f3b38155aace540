/*
 * Wraps one stdio stream opened through the core/AtomicFile helpers and reads or writes one line
 * per call. A failed write stays recorded until the next Open, so later writes and Close still
 * report it.
 */
#include "metadata/TextFile.h"

#include "core/AtomicFile.h"

bool CTextFile::Open(const std::string& name, int mode) {
  // The previous stream is closed first, so Open can be called on an open object; the result of
  // that close is discarded.
  Close();
  m_error.clear();
  m_file = mode == kWrite    ? plym::OpenStreamForWriting(name, 0644, &m_error)
           : mode == kAppend ? plym::OpenStreamForAppending(name, 0644, &m_error)
                             : plym::OpenStreamForReading(name, plym::kMaxTextFileBytes, &m_error);
  m_writeFailed = false;
  return m_file != nullptr;
}

bool CTextFile::ReadString(std::string& line) {
  line.clear();
  if (!m_file) return false;
  int c = std::getc(m_file);
  if (c == EOF) return false;
  // Stops at LF or 0x1A and consumes it, so the next call starts after that byte; a CR before the
  // LF stays in the line.
  for (; c != EOF && c != '\n' && c != 0x1A; c = std::getc(m_file)) line += char(c);
  return true;
}

bool CTextFile::WriteString(const std::string& line) {
  if (!m_file) return false;
  const char* ending = m_crLf ? "\r\n" : "\n";
  if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fputs(ending, m_file) == EOF)
    m_writeFailed = true;
  return !m_writeFailed;
}

bool CTextFile::Seek(long offset, From from) { return m_file && std::fseek(m_file, offset, from) == 0; }

long CTextFile::GetPosition() const { return m_file ? std::ftell(m_file) : -1; }

bool CTextFile::Close() {
  if (!m_file) return true;
  bool ok = std::fclose(m_file) == 0 && !m_writeFailed;
  m_file = nullptr;
  return ok;
}
