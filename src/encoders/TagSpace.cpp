/*
 * Creates the output file and, when asked for more than the 10-byte header, fills the reserved
 * room with an empty ID3v2.3 tag.
 */
#include "encoders/TagSpace.h"

#include <vector>

FILE* CreateFileWithTagSpace(const std::string& path, int nBytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || nBytes <= 10) return f;
  // The size field holds 28 bits.
  if (nBytes - 10 > 0x0FFFFFFF) nBytes = 0x0FFFFFFF + 10;
  const unsigned size = unsigned(nBytes - 10);
  std::vector<unsigned char> tag(size_t(nBytes), 0);
  // Each size byte carries 7 bits: nBytes 4106 gives a size of 4096, stored as the bytes 0, 0, 32,
  // 0.
  const unsigned char header[10] = {'I', 'D', '3', 3, 0, 0, (unsigned char)((size >> 21) & 0x7f),
                                    (unsigned char)((size >> 14) & 0x7f), (unsigned char)((size >> 7) & 0x7f),
                                    (unsigned char)(size & 0x7f)};
  std::copy(header, header + 10, tag.begin());
  if (fwrite(tag.data(), 1, tag.size(), f) != tag.size()) {
    fclose(f);
    return nullptr;
  }
  return f;
}
