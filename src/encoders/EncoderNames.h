// Short names of the encoders, for the command line and scripts: "flac", "mp3", "vorbis", ...
// The numbers of the settings file ("EncoderType", "EncoderSetting_NN") stay what is stored; the
// names only let people say which encoder they mean.
#pragma once
#include <climits>
#include <string>
#include <vector>

inline constexpr int kNoEncoderId = INT_MIN;

// The encoder's name ("flac"); an ID without a name of its own gets its number as text.
std::string EncoderShortName(int id);
// Further names that also find the encoder ("lame" for "mp3"); empty when none.
std::vector<std::string> EncoderAliases(int id);
// The ID of a name, an alias (any case) or a decimal ID; kNoEncoderId when it names no encoder.
int EncoderIdFromName(const std::string& nameOrId);
// Every encoder ID of the registry, in list order.
std::vector<int> AllEncoderIds();
