// CD-Text reader: album title and artist, track titles and performers from the raw packs the
// library delivers (4-byte header, then 18-byte packs).
#include <iconv.h>

#include <algorithm>

#include "core/TextUtil.h"
#include "core/Trace.h"
#include "disc/CDInfo.h"
#include "disc/CDTextPacks.h"
#include "disc/DreloLibrary.h"

namespace {

std::string ShiftJisToUtf8(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "SHIFT_JIS");
  if (cd == iconv_t(-1)) return plym::Latin1ToUtf8(in);
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size(), dstLeft = out.size();
  char* dst = out.data();
  size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == size_t(-1)) return plym::Latin1ToUtf8(in);
  out.resize(out.size() - dstLeft);
  return out;
}

// The character code of block 0 from its size-information pack; Latin-1 when there is none.
uint8_t BlockCharset(const std::vector<uint8_t>& block, int packs) {
  for (int k = 0; k < packs; ++k) {
    const uint8_t* p = block.data() + kCDTextHeaderBytes + kCDTextPackBytes * k;
    if (p[0] == kCDTextPackSizeInfo && ((p[3] >> 4) & 7) == 0) return p[4];
  }
  return kCDTextLatin1;
}

}  // namespace

bool CDInfo::ReadCDText() { return ReadCDText(DreloLib()); }

bool CDInfo::ReadCDText(CDreloLibrary& library) {
  std::vector<uint8_t> block;
  int32_t status = library.LoadCDText(block);
  if (status != DR_OK || block.size() < size_t(kCDTextHeaderBytes)) return false;
  return ApplyCDText(block);
}

bool CDInfo::ApplyCDText(const std::vector<uint8_t>& block) {
  if (block.size() < size_t(kCDTextHeaderBytes)) return false;
  const int packs = int(std::min(block.size(), size_t(DR_CDTEXT_MAX_BYTES)) - kCDTextHeaderBytes) / kCDTextPackBytes;
  PLYM_TRACE0(TraceModule::CDInfo, "CDInfo::ReadCDText nCDTextSize = %d, nNumPacks = %d", int(block.size()), packs);
  const uint8_t charset = BlockCharset(block, packs);
  auto decode = [charset](const std::string& raw) {
    if (charset == kCDTextAscii) return raw;
    if (charset == kCDTextMsJis) return ShiftJisToUtf8(raw);
    return plym::Latin1ToUtf8(raw);
  };

  std::string pending;
  bool found = false;
  for (int k = 0; k < packs; ++k) {
    const uint8_t* p = block.data() + kCDTextHeaderBytes + kCDTextPackBytes * k;
    const uint8_t type = p[0];
    PLYM_TRACE3(TraceModule::CDInfo, "CD-Text pack type 0x%02x track %d seq %d pos %d block %d dbcs %d",
                type, p[1], p[2], p[3] & 0x0F, (p[3] >> 4) & 7, p[3] >> 7);
    if (((p[3] >> 4) & 7) != 0) continue;  // other languages
    int t = p[1];  // advances with every string the pack ends
    // Every zero ends a string, an empty one included (an album without a title still has its
    // string, and the track titles follow it). Double-byte text ends its strings with two zeros,
    // so there an empty string does not count.
    const bool doubleByte = (p[3] & 0x80) != 0;
    for (int b = 4; b < 16; ++b) {
      if (p[b] != 0) {
        pending.push_back(char(p[b]));
        continue;
      }
      if (pending.empty()) {
        if (!doubleByte) ++t;
        continue;
      }
      const std::string text = decode(pending);
      PLYM_TRACE0(TraceModule::CDInfo, "CDTextEntry: type = %d, trackNumber = %d value = \"%s\" ", type, t,
                  text.c_str());
      if (type == kCDTextPackTitle) {
        if (t == 0)
          SetTitle(text);
        else
          SetTrackName(text, t - 1);
        found = true;
      } else if (type == kCDTextPackPerformer) {
        if (t == 0)
          SetArtist(text);
        else
          SetTrackName(text + " / " + GetTrackName(t - 1), t - 1);
        found = true;
      }
      ++t;
      pending.clear();
    }
  }
  return found;
}
