/*
 * Describes disc layouts and writes them as a raw bin file of 2352-byte sectors plus a cue sheet.
 * RenderTrack makes one track's bytes for its content kind, drawing music from SynthesizeMusic and
 * noise from the seeded Lcg, so the same layout always gives the same bytes. WriteCueImage writes
 * every track's bytes into the bin in order, with no gaps. It then writes the cue sheet, whose
 * INDEX 01 positions come from TrackStarts, so each position in the cue matches the track's offset
 * in the bin.
 */
#include "demodisc/DiscImage.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "demodisc/MusicSynth.h"
#include "disc/CDTextPacks.h"

namespace plym::image {

namespace {

// A small deterministic generator, so images are the same on every machine.
struct Lcg {
  uint32_t state;
  uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^32.
    state = state * 1664525u + 1013904223u;
    return state;
  }
};

// Cue sheets carry ISO-8859-1 text.
std::string CueQuote(const std::string& text) {
  std::string out;
  // Quotes and line breaks are dropped because they would end the quoted field or the cue line.
  for (char c : Utf8ToLatin1(text))
    if (c != '"' && c != '\n' && c != '\r') out.push_back(c);
  return "\"" + out + "\"";
}

std::string Msf(int32_t sector) {
  char buf[16];
  // 75 sectors per second and 4500 per minute; e.g. sector 2850 becomes "00:38:00".
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", sector / 4500, (sector / 75) % 60, sector % 75);
  return buf;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DiscLayout DemoDiscLayout() {
  DiscLayout layout;
  layout.title = "Plym Demo Sessions";
  layout.performer = "The Synthetic Quartet";
  layout.seed = 2026;
  struct Row {
    int seconds;
    double level;
    const char* title;
  };
  // Lengths are in seconds at 75 sectors each and add up to 180 s.
  const Row rows[] = {{38, 0.85, "Morning Chords"},
                      {36, 0.8, "Pentatonic Walk"},
                      {34, 0.18, "Quiet Interlude"},  // quiet: normalization has work to do
                      {40, 0.9, "Bass and Bells"},
                      {32, 0.75, "Evening Cadence"}};
  for (const Row& r : rows) {
    ImageTrack t;
    t.sectors = r.seconds * 75;
    t.level = r.level;
    t.title = r.title;
    layout.tracks.push_back(t);
  }
  return layout;
}

DiscLayout RandomLayout(uint32_t seed, int tracks, int minSectors, int maxSectors) {
  DiscLayout layout;
  layout.seed = seed;
  // The seed is scrambled before use, so a layout's track lengths differ from the values the same
  // seed gives noise in RenderTrack.
  Lcg rng{seed * 2654435761u + 1};
  for (int i = 0; i < tracks; ++i) {
    ImageTrack t;
    // The range includes both bounds; min 100 and max 200 give one of 101 lengths.
    t.sectors = minSectors + int(rng.Next() % uint32_t(maxSectors - minSectors + 1));
    t.content = TrackContent::Noise;
    layout.tracks.push_back(t);
  }
  return layout;
}

// Running sums: tracks of 2850 and 2700 sectors give 0, 2850 and the lead-out 5550.
std::vector<int32_t> TrackStarts(const DiscLayout& layout) {
  std::vector<int32_t> starts;
  int32_t s = 0;
  for (const ImageTrack& t : layout.tracks) {
    starts.push_back(s);
    s += t.sectors;
  }
  starts.push_back(s);
  return starts;
}

std::vector<uint8_t> RenderTrack(const DiscLayout& layout, size_t index) {
  const ImageTrack& t = layout.tracks.at(index);
  // The buffer starts zeroed, which is already the Silence content.
  std::vector<uint8_t> bytes(size_t(t.sectors) * kSectorBytes, 0);
  switch (t.content) {
    case TrackContent::Silence:
      break;
    case TrackContent::Noise: {
      // A seed per track makes tracks differ from one another while each stays the same on every
      // run.
      Lcg rng{layout.seed * 31u + uint32_t(index) * 7919u + 17u};
      for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t v = rng.Next();
        // Each 32-bit value fills four bytes, low byte first; the bound stops at the buffer's end.
        for (int b = 0; b < 4 && i + size_t(b) < bytes.size(); ++b) bytes[i + size_t(b)] = uint8_t(v >> (8 * b));
      }
      break;
    }
    case TrackContent::Data:
      // Mode-1 sectors: sync pattern, then a recognisable payload.
      for (int s = 0; s < t.sectors; ++s) {
        uint8_t* p = bytes.data() + size_t(s) * kSectorBytes;
        p[0] = 0;
        for (int b = 1; b < 11; ++b) p[b] = 0xFF;
        p[11] = 0;
        p[15] = 1;
        // The payload changes with the sector number, wrapping at 8 bits.
        for (int b = 16; b < kSectorBytes; ++b) p[b] = uint8_t(s + b);
      }
      break;
    case TrackContent::Music:
      SynthesizeMusic(bytes, t.level, layout.seed + uint32_t(index) * 101u);
      break;
  }
  return bytes;
}

bool WriteCueImage(const DiscLayout& layout, const std::string& cuePath, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Only a dot after the last slash counts as an extension, so "dir.v1/disc" becomes
  // "dir.v1/disc.bin" and "a.cue" becomes "a.bin".
  std::string binPath = cuePath;
  size_t dot = binPath.find_last_of('.');
  size_t slash = binPath.find_last_of('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) binPath.resize(dot);
  binPath += ".bin";

  std::ofstream bin(binPath, std::ios::binary | std::ios::trunc);
  if (!bin) return fail("cannot create " + binPath);
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    std::vector<uint8_t> bytes = RenderTrack(layout, i);
    bin.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  if (!bin.flush()) return fail("cannot write " + binPath);

  std::string cue;
  if (!layout.performer.empty()) cue += "PERFORMER " + CueQuote(layout.performer) + "\n";
  if (!layout.title.empty()) cue += "TITLE " + CueQuote(layout.title) + "\n";
  // Only the file name is written, so the cue finds its bin in the same folder.
  cue += "FILE " + CueQuote(BaseName(binPath)) + " BINARY\n";
  std::vector<int32_t> starts = TrackStarts(layout);
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    const ImageTrack& t = layout.tracks[i];
    char line[64];
    std::snprintf(line, sizeof line, "  TRACK %02zu %s\n", i + 1,
                  t.content == TrackContent::Data ? "MODE1/2352" : "AUDIO");
    cue += line;
    if (!t.title.empty()) cue += "    TITLE " + CueQuote(t.title) + "\n";
    if (!t.performer.empty()) cue += "    PERFORMER " + CueQuote(t.performer) + "\n";
    // All tracks share one file, so INDEX 01 is the track's start sector counted from the start of
    // the bin.
    cue += "    INDEX 01 " + Msf(starts[i]) + "\n";
  }
  std::ofstream out(cuePath, std::ios::trunc);
  if (!out) return fail("cannot create " + cuePath);
  out << cue;
  if (!out.flush()) return fail("cannot write " + cuePath);
  return true;
}

}  // namespace plym::image
