// A web service's reply with a copy kept on disk, as the verification databases use it: a copy
// younger than a day is used as it is; otherwise the server is asked, and when it cannot answer an
// older copy stands in (the note says so).
#pragma once
#include <atomic>
#include <string>

struct CachedReply {
  enum Kind { Copy, Fetched, StaleCopy, NotFound, Failed } kind = Failed;
  std::string bytes;
  std::string note;  // " (kept copy)", " (kept copy; the server could not be asked: ...)", or empty
  std::string why;   // Failed: why the server gave no reply
};

// `copy`: the path of the kept copy; replies above `maxBytes` are errors.
CachedReply FetchWithCopy(const std::string& url, const std::string& copy, size_t maxBytes,
                          const std::atomic<bool>* cancel);
// A kept copy (a regular file of at most `cap` bytes).
bool ReadReplyCopy(const std::string& path, size_t cap, std::string& bytes);
// Keeps a fetched reply once the caller has found it usable.
void KeepReplyCopy(const std::string& copy, const std::string& bytes);
