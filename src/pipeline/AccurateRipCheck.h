// Checking ripped tracks against the AccurateRip database: where a track sits among the disc's
// audio tracks (and whether the first- and last-track rules apply), and the checksums of a sound
// file that holds a track.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "pipeline/TrackChecksums.h"

class CDInfo;

struct AccurateRipTrackPlace {
  int index = -1;       // among the disc's audio tracks, as the database lists them; -1: no audio track
  bool first = false;   // the disc's first track
  bool last = false;    // the disc's last audio track
  uint64_t frames = 0;  // stereo samples of the track
  bool firstAudio = false;  // the disc's first audio track
  uint64_t discFrames = 0;  // stereo samples from the first audio track's start to the end of the audio
  int audioTracks = 0;
};
AccurateRipTrackPlace AccurateRipPlaceOf(const CDInfo& album, int trackNumber);

// Starts the checksums of the track at `place`, `frames` long: AccurateRip's first- and last-track
// rules and the CUETools database's window.
void BeginTrackChecksums(CTrackChecksums& checksums, const AccurateRipTrackPlace& place, uint64_t frames);

// Reads the file through the sound-stream readers (44.1 kHz 16-bit stereo only) and computes its
// checksums. False, with the reason, when it cannot be read or its length is not the track's.
bool ChecksumSoundFile(const std::string& path, const AccurateRipTrackPlace& place, TrackChecksumValues& sums,
                       std::string& error, const std::atomic<bool>* cancel = nullptr);
