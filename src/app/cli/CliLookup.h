// What the metadata commands share: running a CDDB operation with its status and log lines on
// stderr (Ctrl-C cancels it), asking the match choice on the terminal or from --choose, printing an
// album record.
#pragma once
#include <string>

#include "app/cli/CliCommand.h"
#include "metadata/LookupWorker.h"

class CDInfo;

// Runs the operation on a lookup worker, printing its status and log as they come. On failure
// prints the lookup error text. Returns the operation's result.
int CliRunLookup(const CLookupWorker::Operation& operation);

// Prepares a metadata command: the genre table with the user's genres, and the terminal user
// interface (messages on stderr, the match choice from `choose`, 1-based; 0 = ask on the terminal
// when stdin is one, else cancel).
void CliStartMetadataCommand(int choose);

// Takes "--choose N" out of the arguments; false (with a usage error printed) when N is not a number.
bool CliTakeChoose(CliContext& ctx, int& choose);

// The record's disc, album texts and track names, as "info" prints them.
void CliPrintAlbum(CDInfo& info);
