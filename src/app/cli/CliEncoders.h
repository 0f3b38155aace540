// Encoders by name on the command line, their readiness, and their settings through the fields of
// the settings pages the desktop program shows (so ranges and rules are the same).
#pragma once
#include <string>

class CEncoder;
namespace plym::settings {
class CPageModel;
struct Field;
}  // namespace plym::settings

// Reads the encoder of `option` ("--encoder") from a name ("flac") or an ID; false after a usage
// message (rc set to 2) when it names none.
bool CliParseEncoder(const std::string& option, const std::string& text, int& id, int& rc);
// False (after saying why on stderr) when the encoder cannot be used now: missing, not
// available, or an external encoder without its program.
bool CliEncoderReady(int id);
// "flac, mp3 (lame), ..." for messages.
std::string CliEncoderNameList();

// "ready", "needs a program (set it: plym-cli encoder-settings NAME program PATH)" or
// "not available: <reason>"; `ready` tells which.
std::string EncoderReadiness(CEncoder& encoder, bool& ready);

// A field's value as the command line shows and takes it: a list entry's text, "on"/"off", a
// number, a text.
std::string CliFieldValue(const plym::settings::Field& field);
// What the field takes: the entries of a list, "on|off", a range, "text".
std::string CliFieldChoices(const plym::settings::Field& field);
// Sets a field from a command-line value (an entry's text, a word or number of one entry, the
// entry's index, on/off/yes/no/1/0, a number in range); false with the reason.
bool CliSetField(plym::settings::CPageModel& page, const plym::settings::Field& field, const std::string& value,
                 std::string& error);
// The first keyed field of the page whose stored value its list cannot show (an entry out of
// range), or null: such a value would not survive the settings page.
const plym::settings::Field* CliFieldOutOfRange(const plym::settings::CPageModel& page);
