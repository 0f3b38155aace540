// Helpers for the disc tests: TOCs written as tables, an independent CDDB disc-ID computation, and
// an album record on a private program directory with its own settings and genre table.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Drelo.h"
#include "core/Config.h"
#include "disc/GenreTable.h"
#include "support/TestSupport.h"

namespace plym::test {

struct TocRow {
  int track;  // 0xAA for the lead-out
  bool data;
  uint32_t start;
};

inline std::vector<DR_TocEntryData> MakeToc(const std::vector<TocRow>& rows) {
  std::vector<DR_TocEntryData> toc;
  for (const TocRow& r : rows) {
    DR_TocEntryData e{};
    e.btTrack = uint8_t(r.track);
    e.btFlags = r.data ? DR_TOC_FLAG_DATA : 0;
    e.dwStartSector = r.start;
    toc.push_back(e);
  }
  return toc;
}

// The freedb disc ID written from its published description: frame offsets include the 2-second
// lead-in, the checksum sums the digits of each track's start second.
inline uint32_t ReferenceDiscId(const std::vector<uint32_t>& starts, uint32_t leadOut) {
  auto digits = [](uint32_t n) {
    uint32_t sum = 0;
    while (n) {
      sum += n % 10;
      n /= 10;
    }
    return sum;
  };
  uint32_t checksum = 0;
  for (uint32_t s : starts) checksum += digits((s + 150) / 75);
  uint32_t seconds = (leadOut + 150) / 75 - (starts.front() + 150) / 75;
  return (checksum % 0xFF) << 24 | seconds << 8 | uint32_t(starts.size());
}

// A private program directory with fresh settings and a fresh genre table for one test.
class DiscTestEnvironment {
 public:
  DiscTestEnvironment() {
    SetConfigInstance(&m_config);
    m_config.Load();
    m_genres.AddBuiltIns();
    SetGenreTableInstance(&m_genres);
  }
  ~DiscTestEnvironment() {
    SetGenreTableInstance(nullptr);
    SetConfigInstance(nullptr);
  }
  const std::string& home() const { return m_home.path(); }
  std::string operator/(const std::string& name) const { return m_home / name; }
  CConfig& config() { return m_config; }
  CGenreTable& genres() { return m_genres; }

 private:
  ScopedAppHome m_home;
  CConfig m_config;
  CGenreTable m_genres;
};

}  // namespace plym::test
