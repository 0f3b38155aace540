// Looking a disc up in the CUETools database (CTDB) on the configured server, with a copy of each
// reply kept like the AccurateRip replies.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "metadata/Ctdb.h"

struct CtdbLookupResult {
  enum Status { Found, NotInDatabase, Failed } status = Failed;
  std::vector<CtdbEntry> entries;
  std::string message;  // what happened, for the log and the terminal
};

// `toc`: CtdbTocString of the disc.
CtdbLookupResult LookupCtdb(const std::string& toc, const std::atomic<bool>* cancel = nullptr);

// A verdict as the log and the terminal show it: "not checked" when the lookup failed.
std::string CtdbVerdictTextOf(const CtdbLookupResult& lookup, const CtdbVerdict& verdict);

// Where the copies live: "CTDB/" beside the AccurateRip copies.
std::string CtdbCacheDir();
