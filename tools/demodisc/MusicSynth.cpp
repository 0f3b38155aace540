/*
 * Fills a buffer of 16-bit little-endian stereo frames at 44100 Hz with a short generated piece: a
 * chord pad and a bass that follow a four-chord progression, plus a pentatonic melody. Key, mode,
 * tempo and notes all come from a generator seeded by `seed`, so the same seed always gives the
 * same sound. A first pass mixes the voices as doubles and records the peak. A second pass scales
 * them so the loudest sample reaches `level` of full scale and writes the bytes.
 */
#include "demodisc/MusicSynth.h"

#include <algorithm>
#include <cmath>

namespace plym::image {

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// MIDI note numbers: 69 is 440 Hz and each 12 steps double it, so 81 is 880 Hz.
double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A soft tone: fundamental with two quieter overtones.
double Tone(double hz, double t) {
  return std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t) + 0.12 * std::sin(6 * kPi * hz * t);
}

// Attack-decay envelope over a note of `length` seconds at time `t` into it.
double Envelope(double t, double length) {
  // A 20 ms linear rise, then exponential decay, multiplied by a 50 ms linear fall that reaches
  // zero at the note's end.
  const double attack = 0.02;
  if (t < attack) return t / attack;
  double decay = std::exp(-2.5 * (t - attack) / length);
  double release = std::clamp((length - t) / 0.05, 0.0, 1.0);
  return decay * release;
}

}  // namespace

void SynthesizeMusic(std::vector<uint8_t>& pcm, double level, uint32_t seed) {
  // Four bytes per frame; any leftover bytes at the end stay as they were.
  const size_t frames = pcm.size() / 4;
  uint32_t state = seed * 747796405u + 2891336453u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };

  // Key and tempo vary per track; I-V-vi-IV or i-VI-III-VII progressions.
  const int root = 55 + int(next() % 10);
  // About one track in three is minor.
  const bool minor = next() % 3 == 0;
  // Semitone offsets above the root of each chord's three notes.
  static const int kMajorProg[4][3] = {{0, 4, 7}, {7, 11, 14}, {9, 12, 16}, {5, 9, 12}};
  static const int kMinorProg[4][3] = {{0, 3, 7}, {8, 12, 15}, {3, 7, 10}, {10, 14, 17}};
  const auto& prog = minor ? kMinorProg : kMajorProg;
  static const int kPentatonic[5] = {0, 2, 4, 7, 9};
  static const int kMinorPentatonic[5] = {0, 3, 5, 7, 10};
  const int* scale = minor ? kMinorPentatonic : kPentatonic;
  // 0.30 to 0.50 seconds in 0.05 s steps.
  const double beat = 0.3 + (next() % 5) * 0.05;  // seconds per beat
  const double bar = 4 * beat;

  // The melody: one note per beat or half beat, stepping through the scale.
  struct Note {
    double start, length;
    int midi;
  };
  std::vector<Note> melody;
  const double total = double(frames) / kRate;
  int degree = 2;
  for (double t = 0; t < total;) {
    double length = (next() % 3 == 0) ? beat / 2 : beat;
    // The degree moves by -2..+2 and stays within 0..9, two octaves of the five-note scale.
    degree = std::clamp(degree + int(next() % 5) - 2, 0, 9);
    // Example: root 60 with degree 7 in major gives 60 + 12 + 12 + 4 = 88.
    melody.push_back({t, length, root + 12 + 12 * (degree / 5) + scale[degree % 5]});
    t += length;
  }

  std::vector<double> left(frames), right(frames);
  // The tiny starting peak keeps the gain finite when nothing is louder than zero, e.g. an empty
  // buffer.
  double peak = 1e-9;
  size_t noteIndex = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    // The chord changes every bar and cycles through the four.
    const int chord = int(t / bar) % 4;
    const double inBar = std::fmod(t, bar);
    double pad = 0;
    for (int k = 0; k < 3; ++k) pad += Tone(NoteHz(root + prog[chord][k]), t);
    pad *= 0.12 * (0.6 + 0.4 * Envelope(inBar, bar));
    const double inBeat = std::fmod(t, beat);
    const double bass = 0.35 * Envelope(inBeat, beat) * Tone(NoteHz(root - 12 + prog[chord][0]), t);
    while (noteIndex + 1 < melody.size() && melody[noteIndex + 1].start <= t) ++noteIndex;
    const Note& n = melody[noteIndex];
    const double lead = 0.4 * Envelope(t - n.start, n.length) * Tone(NoteHz(n.midi), t);
    left[i] = pad + bass + 0.7 * lead;
    right[i] = pad + 0.8 * bass + lead;
    // Fade in and out over half a second.
    const double fade = std::min({1.0, t / 0.5, (total - t) / 0.5});
    left[i] *= fade;
    right[i] *= fade;
    peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  }
  // Example: level 0.8 and peak 2.0 give a gain of about 13107, so the peak lands at 26214.
  const double gain = level * 32767.0 / peak;
  for (size_t i = 0; i < frames; ++i) {
    // Clamping before the conversion keeps each value within the int16 range.
    const int16_t l = int16_t(std::lround(std::clamp(left[i] * gain, -32768.0, 32767.0)));
    const int16_t r = int16_t(std::lround(std::clamp(right[i] * gain, -32768.0, 32767.0)));
    uint8_t* p = pcm.data() + 4 * i;
    // Low byte first, left then right, per frame.
    p[0] = uint8_t(l & 0xFF);
    p[1] = uint8_t((l >> 8) & 0xFF);
    p[2] = uint8_t(r & 0xFF);
    p[3] = uint8_t((r >> 8) & 0xFF);
  }
}

}  // namespace plym::image
