// Cue sheets, toc files and nrg images come from other programs and from anywhere: any bytes must
// give a checked layout or a refusal, never a crash, and a layout that passes must read within its
// files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ImageLayout.h"

namespace {

// Every name is a file whose size follows from the name, so the fuzzer reaches the layout checks.
class FakeFiles : public drelo::SourceResolver {
 public:
  bool Resolve(const std::string& name, Kind kind, drelo::ImageSource& source, std::string& error) override {
    if (name.empty() || name[0] == 'x') {
      error = "cannot find " + name;
      return false;
    }
    source.path = name;
    source.format = kind == Kind::Audio ? drelo::SourceFormat::Sound : drelo::SourceFormat::RawLittleEndian;
    source.bytes = int64_t(std::hash<std::string>{}(name) % (3000 * 2352));
    return true;
  }
};

void CheckSegments(const drelo::ImageLayout& layout) {
  for (const drelo::ImageSegment& s : layout.segments)
    if (s.source >= 0) {
      const drelo::ImageSource& src = layout.sources[size_t(s.source)];
      const int64_t lastByte = s.sourceByte + (s.bytes - 1) / 2352 * s.stride + (s.bytes - 1) % 2352;
      if (s.sourceByte < 0 || lastByte >= src.bytes) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FakeFiles files;
  drelo::ImageLayout layout;
  std::string error;
  if (drelo::ParseCueSheet(text, "fuzz.cue", files, layout, error)) CheckSegments(layout);
  if (drelo::ParseTocFile(text, "fuzz.toc", files, layout, error)) CheckSegments(layout);
  drelo::ParseNrgImage(
      int64_t(size),
      [&](int64_t offset, void* buffer, size_t bytes) {
        if (offset < 0 || uint64_t(offset) + bytes > size) return false;
        __builtin_memcpy(buffer, data + offset, bytes);
        return true;
      },
      "fuzz.nrg", layout, error);
  return 0;
}
