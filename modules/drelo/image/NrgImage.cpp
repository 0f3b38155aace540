// nrg images: only their structure is checked here (a footer pointing at a chain of chunks that
// ends in "END!" inside the file). Their track tables are not read yet, so a well-formed nrg image
// is refused with a message that says so; a damaged one is named as damaged.
#include <cstring>

#include "ImageLayout.h"
#include "SheetText.h"

namespace drelo {

namespace {

uint64_t BigEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

bool ParseNrgImage(int64_t fileSize, const ReadAt& readAt, const std::string& path, ImageLayout& out,
                   std::string& error) {
  out = ImageLayout{};
  out.sheet = path;
  auto damaged = [&](const std::string& why) {
    error = AtLine(path, 0, "not a valid nrg image (" + why + ")");
    return false;
  };
  uint8_t tail[12] = {};
  if (fileSize < 12 || !readAt(fileSize - 12, tail, sizeof tail)) return damaged("too short");
  uint64_t chain = 0;
  if (std::memcmp(tail, "NER5", 4) == 0) chain = BigEndian(tail + 4, 8);
  else if (std::memcmp(tail + 4, "NERO", 4) == 0) chain = BigEndian(tail + 8, 4);
  else return damaged("no nrg footer");
  // Walk the chunks; every size must keep the next header inside the file.
  for (int chunks = 0; chunks < 1000; ++chunks) {
    uint8_t head[8];
    if (chain + 8 > uint64_t(fileSize) || !readAt(int64_t(chain), head, sizeof head)) return damaged("chunk list leaves the file");
    for (uint8_t c : std::string_view(reinterpret_cast<const char*>(head), 4))
      if (c < 'A' || c > 'Z') {
        if (c < '0' || c > '9') {
          if (c != '!') return damaged("bad chunk name");
        }
      }
    if (std::memcmp(head, "END!", 4) == 0) {
      error = AtLine(path, 0, "nrg images are not supported; write the disc's image as a cue sheet or a toc file");
      return false;
    }
    const uint64_t size = BigEndian(head + 4, 4);
    chain += 8 + size;
  }
  return damaged("too many chunks");
}

}  // namespace drelo
