// What the metadata commands share: running a CDDB operation with its status and log lines on
// stderr (Ctrl-C cancels it), asking the match choice on the terminal or from --choose, printing an
// album record.
#pragma once
#include <string>

#include "app/cli/CliCommand.h"
#include "metadata/LookupWorker.h"

class CDInfo;

// How a lookup run ended, for the exit status.
struct CliLookupRun {
  int result = 0;
  bool interrupted = false;  // Ctrl+C or SIGTERM
  bool unreachable = false;  // a server could not be connected to, or stayed silent past the time-out
  // 0 on success, 130/143 when a signal stopped it, 3 when the server could not be reached, else 1.
  int ExitStatus() const;
};

// Runs the operation on a lookup worker, printing its status and log as they come (not with -q).
// On failure prints the lookup error text. Returns the operation's result; `run` gets the details.
int CliRunLookup(const CLookupWorker::Operation& operation, CliLookupRun* run = nullptr);

// Prepares a metadata command: the genre table with the user's genres, and the terminal user
// interface (messages on stderr, the match choice from `choose`, 1-based; 0 = ask on the terminal
// when stdin is one, else cancel).
void CliStartMetadataCommand(int choose);

// Takes "--choose N" out of the arguments; false (with a usage error printed) when N is not a number.
bool CliTakeChoose(CliContext& ctx, int& choose);

// Says on stderr that remote CDDB needs an e-mail address, and the exact command that sets it.
void CliTellHowToSetEmail();

// The record's disc, album texts and track names, as "info" prints them.
void CliPrintAlbum(CDInfo& info);
