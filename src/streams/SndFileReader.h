// A sound file opened for reading with libsndfile, closed with its owner.
#pragma once
#include <sndfile.h>

#include <string>

struct SndFileReader {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  explicit SndFileReader(const std::string& path) { file = sf_open(path.c_str(), SFM_READ, &info); }
  ~SndFileReader() {
    if (file) sf_close(file);
  }
  SndFileReader(const SndFileReader&) = delete;
  SndFileReader& operator=(const SndFileReader&) = delete;
};
