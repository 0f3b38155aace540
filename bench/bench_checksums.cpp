// The read loop's per-chunk work on ten minutes of music-like audio: the track checksums
// (AccurateRip v1/v2, CRC32 with and without null samples), against the cost of copying the same
// bytes once (what reading them costs at the least).
//
//   build/bin/bench_checksums [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "pipeline/TrackChecksums.h"

namespace {

constexpr size_t kFrames = size_t(10) * 60 * 44100;
constexpr size_t kChunkFrames = 26 * 588;  // one read of the CD library

const std::vector<int16_t>& Audio() {
  static const std::vector<int16_t> audio = [] {
    std::vector<int16_t> s(kFrames * 2);
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0, 600);
    for (size_t i = 0; i < kFrames; ++i)
      for (int c = 0; c < 2; ++c)
        s[2 * i + c] = int16_t(std::lround(8000 * std::sin(2 * M_PI * (220 + 110 * c) * double(i) / 44100) + noise(gen)));
    // Some digital silence, as between tracks.
    std::fill(s.begin(), s.begin() + 44100 * 2, int16_t(0));
    return s;
  }();
  return audio;
}

void Checksums(benchmark::State& state) {
  const auto& audio = Audio();
  for (auto _ : state) {
    CTrackChecksums c;
    c.Begin(kFrames, true, true);
    for (size_t f = 0; f < kFrames; f += kChunkFrames) c.Add(audio.data() + 2 * f, std::min(kChunkFrames, kFrames - f));
    benchmark::DoNotOptimize(c.Values());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrames) * 4);
}
BENCHMARK(Checksums)->Unit(benchmark::kMillisecond);

void CopyOnce(benchmark::State& state) {
  const auto& audio = Audio();
  std::vector<int16_t> chunk(kChunkFrames * 2);
  for (auto _ : state) {
    for (size_t f = 0; f < kFrames; f += kChunkFrames) {
      const size_t n = std::min(kChunkFrames, kFrames - f);
      std::memcpy(chunk.data(), audio.data() + 2 * f, n * 4);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrames) * 4);
}
BENCHMARK(CopyOnce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
