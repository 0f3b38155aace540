/*
 * Builds the disc images the sheet-reader tests check against. Each layout function writes a .cue
 * or .toc sheet and its bin, raw, WAVE or FLAC files into the folder. It then assembles the
 * expected disc byte by byte from the same buffers, laying out gaps, silence and data by hand
 * rather than by reading the sheet. WriteSheetImage picks the layout, then fills per-track data
 * flags and ends that the layout left empty. NoiseBytes gives every buffer seeded, repeatable
 * content, so a shifted or misplaced span changes the bytes compared.
 */
#include "demodisc/SheetImages.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace plym::image {

namespace {

// One raw CD sector: 588 stereo frames of 4 bytes.
constexpr size_t kSector = 2352;

using Bytes = std::vector<uint8_t>;

// The size is rounded down to whole 4-byte frames, so a fractional count such as 0.5 gives 1176
// bytes.
Bytes Sectors(double sectors, uint32_t seed) { return NoiseBytes(size_t(sectors * kSector) / 4 * 4, seed); }
Bytes Silence(size_t sectors) { return Bytes(sectors * kSector, 0); }

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }
void Append(Bytes& to, const Bytes& from, size_t begin, size_t bytes) {
  // The caller must keep begin + bytes within `from`.
  to.insert(to.end(), from.begin() + long(begin), from.begin() + long(begin + bytes));
}
// Rounds up with zero bytes: 400 spare bytes become one full 2352-byte sector.
void PadToSector(Bytes& b) { b.resize((b.size() + kSector - 1) / kSector * kSector, 0); }

// Swaps each byte pair, turning little-endian samples into big-endian ones. An odd last byte stays
// where it is.
Bytes Swapped(const Bytes& b) {
  Bytes out(b);
  for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, Bytes(text.begin(), text.end())); }

// A 44.1 kHz 16-bit stereo sound file (WAVE or FLAC) holding `pcm` (little-endian samples).
void WriteSound(const std::string& path, const Bytes& pcm, int format) {
  // If sf_open fails, nothing is written and the sound file is simply missing.
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return;
  std::vector<short> samples(pcm.size() / 2);
  // Joins each little-endian byte pair. The cast to short makes values above 32767 negative
  // samples.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = short(pcm[2 * i] | pcm[2 * i + 1] << 8);
  // The count is in samples, not frames: two interleaved samples per stereo frame.
  sf_write_short(f, samples.data(), sf_count_t(samples.size()));
  sf_close(f);
}

// Writes mode-1 sectors: the sync pattern, then a recognisable payload.
Bytes DataSectors(size_t sectors) {
  Bytes b(sectors * kSector, 0);
  for (size_t s = 0; s < sectors; ++s) {
    uint8_t* p = b.data() + s * kSector;
    // Bytes 0 and 11 stay zero around the ten 0xFF bytes. The address bytes 12 to 14 stay zero,
    // and byte 15 is the mode.
    for (int i = 1; i < 11; ++i) p[i] = 0xFF;
    p[15] = 1;
    // The payload depends on the sector index, so sectors differ from one another.
    for (size_t i = 16; i < kSector; ++i) p[i] = uint8_t(s * 7 + i);
  }
  return b;
}

SheetImage FilePerTrackGapsInPrevious(const std::string& dir) {
  // Track 2's pregap (32 sectors) ends file 1, track 3's (75) ends file 2; file 3 ends mid-sector.
  const Bytes one = Sectors(200 + 32, 11), two = Sectors(250 + 75, 12);
  // 130 sectors of 588 frames plus 100 frames, 4 bytes each. The file ends 400 bytes into its last
  // sector.
  Bytes three = NoiseBytes((130 * 588 + 100) * 4, 13);
  WriteSound(dir + "/01 - One.wav", one, SF_FORMAT_WAV);
  WriteSound(dir + "/02 - Two.wav", two, SF_FORMAT_WAV);
  WriteSound(dir + "/03 - Three.wav", three, SF_FORMAT_WAV);
  // As a Windows ripper writes it: CR LF, ISO-8859-1 text.
  const std::string cue =
      "REM GENRE Rock\r\nREM DATE 1999\r\nPERFORMER \"Artist\"\r\nTITLE \"Album\"\r\n"
      "FILE \"01 - One.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    INDEX 00 00:02:50\r\n"
      "FILE \"02 - Two.wav\" WAVE\r\n    INDEX 01 00:00:00\r\n"
      "  TRACK 03 AUDIO\r\n    TITLE \"Thr\xE9" "e\"\r\n    INDEX 00 00:03:25\r\n"
      "FILE \"03 - Three.wav\" WAVE\r\n    INDEX 01 00:00:00\r\n";
  SheetImage img;
  img.sheet = dir + "/gaps-in-previous.cue";
  WriteText(img.sheet, cue);
  Append(img.disc, one);
  Append(img.disc, two);
  Append(img.disc, three);
  // 232 + 325 + 130 full sectors + 400 bytes pads to 688 sectors, the lead-out.
  PadToSector(img.disc);
  // Tracks start at their INDEX 01, at the start of each file: 0, then 232, then 232 + 325 = 557.
  // The 32-sector gap is 232 minus INDEX 00 at 00:02:50 (200). The 75-sector gap is 325 minus
  // 00:03:25 (250).
  img.starts = {0, 232, 557, 688};
  // The expected title is the sheet's ISO-8859-1 byte written as UTF-8.
  img.titles = {"One", "Two", "Thr\xC3\xA9" "e"};
  return img;
}

SheetImage HiddenTrackOne(const std::string& dir) {
  SheetImage img;
  img.disc = Sectors(810, 21);
  WriteBytes(dir + "/htoa.bin", img.disc);
  img.sheet = dir + "/htoa.cue";
  WriteText(img.sheet,
            "FILE \"htoa.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:10\n"
            "  TRACK 02 AUDIO\n    INDEX 00 00:06:00\n    INDEX 01 00:06:10\n"
            "  TRACK 03 AUDIO\n    INDEX 01 00:08:60\n");
  // Starts are the INDEX 01 times in sectors (75 per second): 00:02:10 = 160, 00:06:10 = 460,
  // 00:08:60 = 660. The first 160 sectors stay on the disc ahead of track 1.
  img.starts = {160, 460, 660, 810};
  return img;
}

SheetImage PregapPostgap(const std::string& dir) {
  const Bytes bin = Sectors(700, 31);
  WriteBytes(dir + "/gaps.bin", bin);
  SheetImage img;
  img.sheet = dir + "/gaps.cue";
  WriteText(img.sheet,
            "FILE gaps.bin BINARY\n  TRACK 01 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    PREGAP 00:01:00\n    INDEX 01 00:04:00\n    POSTGAP 00:00:50\n"
            "  TRACK 03 AUDIO\n    INDEX 01 00:06:50\n");
  // PREGAP 00:02:00 becomes 150 silent sectors that are not in the bin.
  Append(img.disc, Silence(150));
  Append(img.disc, bin, 0, 300 * kSector);
  Append(img.disc, Silence(75));
  Append(img.disc, bin, 300 * kSector, 200 * kSector);
  Append(img.disc, Silence(50));
  Append(img.disc, bin, 500 * kSector, 200 * kSector);
  // Track 2 starts at 150 + 300 + 75 = 525. Track 3 starts after 200 more sectors and the
  // 50-sector POSTGAP, at 775. Track 2's default end, 775, takes in the postgap.
  img.starts = {150, 525, 775, 975};
  return img;
}

SheetImage FlacPerTrack(const std::string& dir) {
  ::mkdir((dir + "/audio").c_str(), 0755);
  const Bytes one = Sectors(200, 41), two = Sectors(120, 42);
  WriteSound(dir + "/audio/track01.flac", one, SF_FORMAT_FLAC);
  WriteSound(dir + "/audio/track02.flac", two, SF_FORMAT_FLAC);
  SheetImage img;
  img.sheet = dir + "/flac.cue";
  // A Windows path, a name in other case, and a sheet still naming the WAVE files it was made for.
  WriteText(img.sheet,
            "\xEF\xBB\xBFTITLE \"Caf\xC3\xA9\"\nFILE \"Audio\\TRACK01.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "FILE \"audio\\track02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
  Append(img.disc, one);
  Append(img.disc, two);
  // The expected disc is the same whatever case or extension the sheet names the files with.
  img.starts = {0, 200, 320};
  return img;
}

SheetImage EnhancedCd(const std::string& dir) {
  const Bytes audio = Sectors(500, 51), data = DataSectors(100);
  WriteBytes(dir + "/enhanced.bin", audio);
  WriteBytes(dir + "/enhanced-data.bin", data);
  SheetImage img;
  img.sheet = dir + "/enhanced.cue";
  WriteText(img.sheet,
            "FILE \"enhanced.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\nREM SESSION 02\n"
            "FILE \"enhanced-data.bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n");
  Append(img.disc, audio);
  // 6750 + 4500 + 150 = 11400 silent sectors, so the data track starts at 500 + 11400 = 11900.
  Append(img.disc, Silence(6750 + 4500 + 150));  // lead-out, lead-in, the data track's pregap
  Append(img.disc, data);
  img.starts = {0, 300, 11900, 12000};
  // Track 2 ends at 500, where its audio stops, not at the data track's start.
  img.ends = {300, 500, 12000};
  img.data = {false, false, true};
  return img;
}

SheetImage EnhancedCdGivenGaps(const std::string& dir) {
  const Bytes audio = Sectors(400, 52), data = DataSectors(175);
  WriteBytes(dir + "/given.bin", audio);
  WriteBytes(dir + "/given-data.bin", data);
  SheetImage img;
  img.sheet = dir + "/given-gaps.cue";
  WriteText(img.sheet,
            "REM SESSION 01\nFILE \"given.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:03:25\nREM LEAD-OUT 00:30:00\nREM SESSION 02\nREM LEAD-IN 00:20:00\n"
            "FILE \"given-data.bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 00 00:00:00\n    INDEX 01 00:01:00\n");
  Append(img.disc, audio);
  // REM LEAD-OUT 00:30:00 is 2250 sectors and REM LEAD-IN 00:20:00 is 1500.
  Append(img.disc, Silence(2250 + 1500));
  Append(img.disc, data);
  // The data track starts at 400 + 3750 + 75 (its INDEX 01 at 00:01:00) = 4225. The 175 data
  // sectors fill 4150 up to the lead-out at 4325.
  img.starts = {0, 250, 4225, 4325};
  img.ends = {250, 400, 4325};
  img.data = {false, false, true};
  return img;
}

SheetImage DataFirst(const std::string& dir) {
  // One bin: 100 data sectors, then audio with track 2's 150-sector pregap at its start.
  Bytes bin = DataSectors(100);
  const Bytes audio = Sectors(450, 53);
  Append(bin, audio);
  WriteBytes(dir + "/mixed.bin", bin);
  SheetImage img;
  img.sheet = dir + "/mixed.cue";
  WriteText(img.sheet,
            "FILE \"mixed.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 00 00:01:25\n    INDEX 01 00:03:25\n"
            "  TRACK 03 AUDIO\n    INDEX 01 00:05:25\n");
  img.disc = bin;
  // Track 2's INDEX 00 at 00:01:25 (sector 100) begins its pregap. INDEX 01 at 00:03:25 (250)
  // starts it, and track 3 starts at 00:05:25 (400). Track 1 ends at 100, where its data stops.
  img.starts = {0, 250, 400, 550};
  img.ends = {100, 400, 550};
  img.data = {true, false, false};
  return img;
}

SheetImage TocFile(const std::string& dir) {
  // A raw big-endian file behind 1000 bytes of something else, a WAVE file, a little-endian raw file.
  const Bytes raw = Sectors(270, 61), wav = Sectors(200, 62), little = Sectors(75, 63);
  Bytes rawFile(1000, 0x5A);
  Append(rawFile, Swapped(raw));
  WriteBytes(dir + "/toc-audio.raw", rawFile);
  WriteSound(dir + "/toc-track2.wav", wav, SF_FORMAT_WAV);
  WriteBytes(dir + "/toc-little.raw", little);
  SheetImage img;
  img.sheet = dir + "/disc.toc";
  WriteText(img.sheet,
            "CD_DA\n\nCD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }\n  LANGUAGE 0 {\n    TITLE \"Toc Album\"\n"
            "    PERFORMER \"Toc Artist\"\n    TOC_INFO1 { 0, 1, 3, 0 }\n  }\n}\n\n"
            "// Track 1\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
            "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"Raw \\\"quoted\\\"\"\n  }\n}\n"
            "FILE \"toc-audio.raw\" #1000 0 00:03:00\n\n"
            "// Track 2\nTRACK AUDIO\nPREGAP 00:01:00\nAUDIOFILE \"toc-track2.wav\" 0\n\n"
            "// Track 3\nTRACK AUDIO\nSILENCE 00:00:30\nSTART\nFILE \"toc-audio.raw\" #1000 00:03:00 26000\n"
            "AUDIOFILE \"toc-little.raw\" SWAP 0 00:01:00\n");
  // Track 1 takes 00:03:00 = 225 sectors of the raw file after its 1000-byte header.
  Append(img.disc, raw, 0, 225 * kSector);
  Append(img.disc, Silence(75));
  Append(img.disc, wav);
  Append(img.disc, Silence(30));
  // 26000 frames of 4 bytes, about 44.2 sectors, so the little-endian file begins mid-sector.
  Append(img.disc, raw, 225 * kSector, 26000 * 4);
  Append(img.disc, little);
  PadToSector(img.disc);
  // Track 2 starts after the 75 PREGAP sectors, at 300. Track 3 starts after 200 WAVE sectors and
  // the 30 sectors of SILENCE before START, at 530. The lead-out is 530 + 44.2 + 75 rounded up:
  // 650.
  img.starts = {0, 300, 530, 650};
  // The toc's escaped quotes come out as plain quote marks. Tracks 2 and 3 have no CD-Text title.
  img.titles = {"Raw \"quoted\"", "", ""};
  return img;
}

SheetImage TocEnhanced(const std::string& dir) {
  // Track 2 says START before its data; the data track carries the session gap as its pregap and
  // marks its start with a time (disc sectors, whatever a data sector holds in the file).
  const Bytes raw = Sectors(375, 64);
  WriteBytes(dir + "/toc-enh.raw", Swapped(raw));
  WriteBytes(dir + "/toc-enh-data.bin", Bytes(75 * 2048, 0x33));
  SheetImage img;
  img.sheet = dir + "/enhanced.toc";
  WriteText(img.sheet,
            "CD_ROM\n\nTRACK AUDIO\nFILE \"toc-enh.raw\" 0 00:02:00\n\n"
            "TRACK AUDIO\nSTART 00:01:00\nFILE \"toc-enh.raw\" 00:02:00 00:03:00\n\n"
            "TRACK MODE1\nZERO MODE1 02:32:00\nDATAFILE \"toc-enh-data.bin\" 00:01:00\nSTART 02:32:00\n");
  Append(img.disc, raw);
  Append(img.disc, Silence(11400 + 75));  // cooked data sectors read as silence
  // Track 2 reads 225 sectors from 00:02:00 (150), and its START at 00:01:00 puts its index 1 at
  // 150 + 75 = 225. ZERO MODE1 02:32:00 is 11400 sectors, so the data track starts at 375 + 11400
  // = 11775.
  img.starts = {0, 225, 11775, 11850};
  img.ends = {225, 375, 11850};
  img.data = {false, false, true};
  return img;
}

}  // namespace

Bytes NoiseBytes(size_t bytes, uint32_t seed) {
  Bytes out(bytes);
  // The seed is scrambled first so that nearby seeds start from unrelated states.
  uint32_t state = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < bytes; ++i) {
    // One linear congruential step per 4 bytes. The bytes take that state low byte first, so a
    // shorter request is a prefix of a longer one with the same seed.
    if (i % 4 == 0) state = state * 1664525u + 1013904223u;
    out[i] = uint8_t(state >> (8 * (i % 4)));
  }
  return out;
}

SheetImage WriteSheetImage(SheetLayout layout, const std::string& dir) {
  SheetImage img;
  switch (layout) {
    case SheetLayout::FilePerTrackGapsInPrevious: img = FilePerTrackGapsInPrevious(dir); break;
    case SheetLayout::HiddenTrackOne: img = HiddenTrackOne(dir); break;
    case SheetLayout::PregapPostgap: img = PregapPostgap(dir); break;
    case SheetLayout::FlacPerTrack: img = FlacPerTrack(dir); break;
    case SheetLayout::EnhancedCd: img = EnhancedCd(dir); break;
    case SheetLayout::EnhancedCdGivenGaps: img = EnhancedCdGivenGaps(dir); break;
    case SheetLayout::DataFirst: img = DataFirst(dir); break;
    case SheetLayout::TocFile: img = TocFile(dir); break;
    case SheetLayout::TocEnhanced: img = TocEnhanced(dir); break;
  }
  // Layouts that set no flags are all audio: one flag per track, since `starts` also holds the
  // lead-out.
  if (img.data.empty()) img.data.assign(img.starts.size() - 1, false);
  // A track's default end is the next track's start, or the lead-out for the last track.
  if (img.ends.empty()) img.ends.assign(img.starts.begin() + 1, img.starts.end());
  return img;
}

}  // namespace plym::image
