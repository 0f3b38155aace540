// Appends the disc's byte stream to a layout, stretch by stretch, for the sheet readers.
#pragma once
#include "ImageLayout.h"

namespace drelo {

class LayoutBuilder {
 public:
  explicit LayoutBuilder(ImageLayout& layout) : m_layout(layout) {}
  void Silence(int64_t bytes);
  // `bytes` disc bytes from a source; with a stride above 2352 only the first 2352 bytes of each
  // stride-long sector in the file are audio.
  void FromSource(int source, int64_t sourceByte, int64_t bytes, int32_t stride = kSectorBytes);
  // Silence up to the next sector boundary.
  void PadToSector();
  int64_t DiscBytes() const { return m_discBytes; }

 private:
  ImageLayout& m_layout;
  int64_t m_discBytes = 0;
};

}  // namespace drelo
