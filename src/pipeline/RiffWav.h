// MPEG audio in a RIFF-WAV container, for players that accept MPEG only that way: wrapping an
// MPEG file (layer 2 or 3, or a Sony SCX file) into "NAME.wav" beside it and unwrapping again.
// The MPEG bytes travel unchanged, so wrap then unwrap gives the original file back.
#pragma once
#include <cstdint>
#include <string>

struct CTrackTask;

// Layer codes of the container's format block.
enum RiffWavLayer { kRiffWavScx = 0, kRiffWavLayer2 = 2, kRiffWavLayer3 = 3 };

// The container's bytes before the MPEG data: RIFF, fmt (by layer), fact and data headers.
std::string RiffWavHeader(int layer, int bitRateKbps, int sampleRate, int channels, uint32_t dataBytes,
                          uint32_t sampleCount);
// The layer code for an MPEG file's name: 3 when the third character of its extension is '3',
// 2 when it is '2', else 0.
int RiffWavLayerOf(const std::string& path);
// The "fact" sample count: layer 3 counts the samples per channel of the file's frames; the
// others estimate from the data size.
uint32_t RiffWavSampleCount(int layer, int bitRateKbps, int sampleRate, int channels, uint64_t dataBytes,
                            int64_t layer3SamplesPerChannel);

// Wraps `mpegPath` into its name with ".wav" in place of the extension (replaced when it exists),
// or into `target` when one is given (a file the caller owns). 0 on success, 1 when a file cannot
// be opened or written (no partial output stays under the ".wav" name).
int WrapInRiffWav(const std::string& mpegPath, int bitRateKbps, int sampleRate, int channels, int layer,
                  const std::string& target = {});

// Reads the MPEG header of `mpegPath` (".mp3" expects layer 3, ".mp2" layer 2) and wraps it.
// 0 on success; 1 after showing why not ("Invalid MP3 file" when the header cannot be read).
int AddRiffWavHeader(const std::string& mpegPath);

// Writes the MPEG data of the RIFF-WAV file `wavPath` into its name with ".mp3" in place of the
// extension. 0 on success, 1 after a message (not a MPEG RIFF-WAV file, no data, unreadable).
int UnwrapRiffWav(const std::string& wavPath);

// One file of the add and strip commands: wraps (add) or unwraps (strip) `path`, and deletes
// `path` after a success when `deleteOriginal`. 0 on success, with the file written in `written`.
int RiffWavCommandFile(bool add, const std::string& path, bool deleteOriginal, std::string* written);

// The ripping job's step: wraps the task's output and makes the ".wav" file its output (the MPEG
// file is deleted). 0 on success.
int MP3ToRiffWav(CTrackTask& task, int bitRateKbps, int sampleRate, int channels);
