// Byte-to-text encodings used on the wire: Base64 (proxy authorization, MusicBrainz disc IDs) and
// the quoted-printable body of e-mail submissions.
#pragma once
#include <string>
#include <vector>

inline constexpr const char* kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 of `bytes` with a 64-character alphabet; an incomplete last group is filled with `pad`.
std::string Base64Encode(const std::string& bytes, const char* alphabet = kBase64Alphabet, char pad = '=');

// Quoted-printable lines of `text`: bytes 0x20..0x3C, 0x3E..0x7E and tab stay, CR is dropped, LF ends
// a line, every other byte becomes "=XX". No soft line breaks. A last partial line is kept unless it
// is exactly "=00" (any case).
std::vector<std::string> QuotedPrintableLines(const std::string& text);

// A line of an SMTP mail body as sent: a line starting with "." gets a second one (dot-stuffing),
// so no body line can end the data.
std::string DotStuffed(const std::string& line);
