/*
 * Locates a track among a disc's audio tracks and computes the checksums of a sound file that
 * holds it. AccurateRipPlaceOf walks the table of contents once to find the track's index and the
 * first and last audio tracks, then sizes the track and the whole audio span in frames.
 * BeginTrackChecksums turns that place into the first- and last-track rules and the CUETools
 * window. ChecksumSoundFile streams the file through those checksums and checks the counted frames
 * against the place's.
 */
#include "pipeline/AccurateRipCheck.h"

#include <cstring>
#include <vector>

#include "disc/CDInfo.h"
#include "metadata/Ctdb.h"
#include "streams/ISndStream.h"

AccurateRipTrackPlace AccurateRipPlaceOf(const CDInfo& album, int trackNumber) {
  AccurateRipTrackPlace place;
  int audioIndex = 0, firstAudio = -1, lastAudio = -1;
  // Data tracks are skipped, so the index counts audio tracks only: with a data track 1 and audio
  // tracks 2 to 10, track 2 gets index 0.
  for (int i = 0; i < album.GetNumTracks(); ++i) {
    const CTocEntry& e = album.GetTocEntry(i);
    if (e.btFlags & kTocDataFlag) continue;
    if (firstAudio < 0) firstAudio = e.btTrack;
    lastAudio = e.btTrack;
    if (e.btTrack == trackNumber) place.index = audioIndex;
    ++audioIndex;
  }
  // A track that is not an audio track on the disc returns with only index = -1 set.
  if (place.index < 0) return place;
  // This compares with the TOC's first entry whether or not it is audio, unlike firstAudio below.
  place.first = album.GetNumTracks() > 0 && album.GetTocEntry(0).btTrack == trackNumber;
  place.last = trackNumber == lastAudio;
  place.firstAudio = trackNumber == firstAudio;
  place.audioTracks = audioIndex;
  const int32_t start = album.GetStartSector(trackNumber), end = album.GetEndSector(trackNumber);
  // A CD sector holds 588 stereo frames and both ends are inclusive, so sectors 0 to 9 give 10 *
  // 588 = 5880 frames; a reversed range gives 0.
  place.frames = end >= start ? uint64_t(end - start + 1) * 588 : 0;
  const int32_t audioStart = album.GetStartSector(firstAudio), audioEnd = album.GetEndSector(lastAudio);
  place.discFrames = audioEnd >= audioStart ? uint64_t(audioEnd - audioStart + 1) * 588 : 0;
  return place;
}

void BeginTrackChecksums(CTrackChecksums& checksums, const AccurateRipTrackPlace& place, uint64_t frames) {
  checksums.Begin(frames, place.first, place.last);
  const uint64_t tail = CtdbTailFrames(place.discFrames);
  // The window starts kCtdbStrideFrames in on the first audio track and at 0 otherwise. On the
  // last track it ends `tail` frames before the end, or at 0 when the track is shorter; on other
  // tracks it is open-ended.
  checksums.SetCtdbWindow(place.firstAudio ? kCtdbStrideFrames : 0,
                          place.last ? (frames > tail ? frames - tail : 0) : UINT64_MAX);
}

bool ChecksumSoundFile(const std::string& path, const AccurateRipTrackPlace& place, TrackChecksumValues& sums,
                       std::string& error, const std::atomic<bool>* cancel) {
  std::unique_ptr<ISndStream> stream = CreateSndStream(path);
  if (!stream || !stream->OpenStream(path)) {
    error = "cannot read " + path;
    return false;
  }
  if (stream->m_nChannels != 2 || stream->m_nSampleRate != 44100 || stream->m_nBytesPerSample != 2) {
    error = path + " is not 44.1 kHz 16-bit stereo audio";
    stream->CloseStream();
    return false;
  }
  CTrackChecksums checksums;
  BeginTrackChecksums(checksums, place, place.frames);
  std::vector<int16_t> buffer(64 * 1024);
  size_t carry = 0;  // bytes of a split frame kept for the next read
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  for (;;) {
    if (cancel && cancel->load()) {
      error = "cancelled";
      stream->CloseStream();
      return false;
    }
    // Reads are counted in bytes and a frame is 4 bytes, so a read that ends mid-frame keeps the
    // split bytes at the front: with have = 10, 2 frames are added and 2 bytes move down.
    long got = stream->Read(bytes + carry, uint32_t(buffer.size() * 2 - carry));
    if (got <= 0) break;
    size_t have = carry + size_t(got);
    checksums.Add(buffer.data(), have / 4);
    carry = have % 4;
    if (carry) std::memmove(bytes, bytes + have - carry, carry);
  }
  stream->CloseStream();
  sums = checksums.Values();
  // A file that is shorter or longer than the TOC's track fails, even when every read succeeded.
  if (sums.frames != place.frames) {
    error = path + " holds " + std::to_string(sums.frames) + " samples, the track " + std::to_string(place.frames);
    return false;
  }
  return true;
}
