// Fetching the AccurateRip database's reply for a disc (and the drive offset list) from the
// configured server, with a copy of each reply kept in the program directory.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "metadata/AccurateRip.h"

struct AccurateRipLookupResult {
  enum Status { Found, NotInDatabase, Failed } status = Failed;
  std::vector<AccurateRipSubmission> submissions;
  std::string message;  // what happened, for the log and the terminal
};

// The disc's reply: a copy younger than a day is used as it is; otherwise the server is asked, and
// when it cannot answer an older copy is used (the message says so).
AccurateRipLookupResult LookupAccurateRip(const AccurateRipDiscIds& ids, const std::atomic<bool>* cancel = nullptr);

// A track's verdict as the log and the terminal show it: "not checked" when the lookup failed.
std::string TrackVerdictText(const AccurateRipLookupResult& lookup, const AccurateRipVerdict& verdict);

// The drive offset list ("DriveOffsets.bin"), fetched once and kept; empty with `error` set when
// it is neither kept nor reachable.
std::vector<DriveOffset> DriveOffsetList(std::string& error, const std::atomic<bool>* cancel = nullptr);

// Where the copies live: "<cache folder>/AccurateRip/" (core/Paths.h).
std::string AccurateRipCacheDir();
