// plym-demodisc: writes the demo disc image (or an image of a given TOC) as cue/bin.
//
//   plym-demodisc --out build/demo/demo.cue
//   plym-demodisc --out t.cue --tracks 300,150:silence,900:data --title Album --performer Artist
//   plym-demodisc --out r.cue --random SEED [--count N]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demodisc/DiscImage.h"

using namespace plym::image;

namespace {

int Usage() {
  std::fprintf(stderr,
               "Usage: plym-demodisc --out FILE.cue [--tracks SECTORS[:music|:silence|:noise|:data],...]\n"
               "                     [--random SEED [--count N]] [--title TEXT] [--performer TEXT]\n"
               "Without --tracks or --random the demo disc is written.\n");
  // Exit status 2 marks a usage error, apart from 1 for a failed write.
  return 2;
}

bool ParseTracks(const std::string& list, DiscLayout& layout) {
  size_t pos = 0;
  // The <= lets a trailing comma give an empty item. Its count parses as 0, so "300," is rejected.
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    ImageTrack t;
    size_t colon = item.find(':');
    // atoi reads only a leading number: "300x" gives 300 and "abc" gives 0, which is rejected.
    t.sectors = std::atoi(item.substr(0, colon).c_str());
    if (t.sectors <= 0) return false;
    if (colon != std::string::npos) {
      std::string kind = item.substr(colon + 1);
      if (kind == "music") t.content = TrackContent::Music;
      else if (kind == "silence") t.content = TrackContent::Silence;
      else if (kind == "noise") t.content = TrackContent::Noise;
      else if (kind == "data") t.content = TrackContent::Data;
      else return false;
    }
    // Titles are numbered from 1 in list order.
    t.title = "Track " + std::to_string(layout.tracks.size() + 1);
    layout.tracks.push_back(t);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return !layout.tracks.empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, tracks, title, performer;
  long seed = -1;
  int count = 8;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A missing value reads as an empty string. The index still advances past any value taken.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--out") out = value();
    else if (a == "--tracks") tracks = value();
    else if (a == "--random") seed = std::atol(value().c_str());
    else if (a == "--count") count = std::atoi(value().c_str());
    else if (a == "--title") title = value();
    else if (a == "--performer") performer = value();
    else return Usage();
  }
  if (out.empty()) return Usage();
  DiscLayout layout;
  // --tracks wins over --random. A negative seed counts as no --random, so the demo disc is
  // written.
  if (!tracks.empty()) {
    if (!ParseTracks(tracks, layout)) return Usage();
  } else if (seed >= 0) {
    // The track count is allowed only from 1 to 99.
    if (count < 1 || count > 99) return Usage();
    layout = RandomLayout(uint32_t(seed), count, 1, 2000);
  } else {
    layout = DemoDiscLayout();
  }
  // Title and performer replace the layout's own only when given and non-empty.
  if (!title.empty()) layout.title = title;
  if (!performer.empty()) layout.performer = performer;
  std::string error;
  if (!WriteCueImage(layout, out, &error)) {
    std::fprintf(stderr, "plym-demodisc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
